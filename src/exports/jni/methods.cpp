// The native methods of io.zanth.appsensor.LibZanthAgent.
#include <jni.h>

#include <string>

#include "events/sanitizer.h"
#include "exports/internal/bodies.h"
#include "exports/jni/binding.h"
#include "exports/jni/java_strings.h"

namespace body = zanthagent::exports::internal;
using zanthagent::exports::internal::AgentHandle;
using zanthagent::exports::internal::handle_from_integer;
using zanthagent::exports::jni::framed;
using zanthagent::exports::jni::input_of;

namespace {

constexpr std::string_view kVersion = ZANTH_VERSION;

// The characters of a Java string in modified UTF-8, released on every way out.
class StringChars {
public:
    StringChars(JNIEnv* env, jstring s) : env_(env), s_(s), chars_(env->GetStringUTFChars(s, nullptr)) {}
    ~StringChars() {
        if (chars_ != nullptr) env_->ReleaseStringUTFChars(s_, chars_);
    }
    StringChars(const StringChars&) = delete;
    StringChars& operator=(const StringChars&) = delete;

    const char* data() const { return chars_; }

private:
    JNIEnv* env_;
    jstring s_;
    const char* chars_;
};

// The sanitised URI of a Java string. Sanitising looks only at the ASCII bytes '?', '&' and '=',
// which modified UTF-8 writes as UTF-8 does, so it runs on the JVM's bytes as they are.
jstring sanitize_java_uri(JNIEnv* env, jstring uri) {
    if (env == nullptr || uri == nullptr) return nullptr;
    std::string sanitized;
    {
        StringChars chars(env, uri);
        const jsize length = env->GetStringUTFLength(uri);
        if (chars.data() == nullptr || length < 0) return nullptr;
        sanitized = *zanthagent::events::sanitizer::sanitize_uri(
            std::string_view(chars.data(), static_cast<std::size_t>(length)));
    }
    auto units = zanthagent::exports::jni::modified_utf8_to_utf16(sanitized);
    if (!units) return nullptr;
    return zanthagent::exports::jni::java_string_of(env, *units);
}

}  // namespace

extern "C" {

// ---- agent creation and self-test ---------------------------------------------------------------

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_createAgent(JNIEnv* env, jclass, jobject request,
                                                                               jlong length) {
    const body::CreatedAgent created = body::create_agent_contained(input_of(env, request, length));
    jbyteArray answer = zanthagent::exports::jni::byte_array_of(env, created.outcome);
    if (answer == nullptr) body::discard_created_agent(created);
    return answer;
}

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_testAgent(JNIEnv* env, jclass, jobject request,
                                                                             jlong length) {
    const body::Outcome outcome =
        body::contain_outcome([&] { return body::test_agent(input_of(env, request, length)); });
    return zanthagent::exports::jni::byte_array_of(env, outcome);
}

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_generateHmacKey(JNIEnv* env, jclass,
                                                                                   jobject request, jlong length) {
    return framed(env, [&] { return body::generate_config_file_hmac_keys(input_of(env, request, length)); });
}

// ---- policies -----------------------------------------------------------------------------------

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_updatePolicies(JNIEnv* env, jclass, jlong agent,
                                                                                  jobject policies, jlong length) {
    return framed(env,
                  [&] { return body::update_policies(handle_from_integer(agent), input_of(env, policies, length)); });
}

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_requestPolicies(JNIEnv* env, jclass, jlong agent) {
    return framed(env, [&] { return body::request_policies(handle_from_integer(agent)); });
}

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_pollNewPolicies(JNIEnv* env, jclass, jlong agent) {
    return framed(env, [&] { return body::poll_new_policies(handle_from_integer(agent)); });
}

// ---- application firewall and virtual patches ---------------------------------------------------

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_performAppFirewallInspection(
    JNIEnv* env, jclass, jlong agent, jobject request, jlong length) {
    return framed(env, [&] {
        return body::perform_app_firewall_inspection(handle_from_integer(agent), input_of(env, request, length));
    });
}

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_applyAppFirewallOnErrorsAndDatabaseSensor(
    JNIEnv* env, jclass, jlong agent, jobject sensor_input, jlong length) {
    return framed(env, [&] {
        return body::apply_app_firewall_on_errors_and_database_sensor(handle_from_integer(agent),
                                                                      input_of(env, sensor_input, length));
    });
}

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_patchesInspectRequest(JNIEnv* env, jclass,
                                                                                         jlong agent, jobject request,
                                                                                         jlong length) {
    return framed(env, [&] {
        return body::patches_inspect_request_jni(handle_from_integer(agent), input_of(env, request, length));
    });
}

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_patchesIsRequestSuspicious(
    JNIEnv* env, jclass, jlong agent, jobject request, jlong length) {
    return framed(env, [&] {
        return body::patches_is_request_suspicious(handle_from_integer(agent), input_of(env, request, length));
    });
}

// ---- command execution and file access ----------------------------------------------------------

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_getCommandInjectionWithPathMatches(
    JNIEnv* env, jclass, jlong agent, jobject command, jlong length) {
    return framed(env, [&] {
        return body::get_command_injection_with_path_matches(handle_from_integer(agent),
                                                             input_of(env, command, length));
    });
}

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_fileAccessOnOpen(JNIEnv* env, jclass, jlong agent,
                                                                                    jobject file_access, jlong length) {
    return framed(env, [&] {
        return body::file_access_apply(handle_from_integer(agent), input_of(env, file_access, length));
    });
}

// ---- response headers, redirects, script tag ----------------------------------------------------

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_getHeaders(JNIEnv* env, jclass, jlong agent,
                                                                              jobject request, jlong length) {
    return framed(env, [&] { return body::get_headers(handle_from_integer(agent), input_of(env, request, length)); });
}

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_checkHttpRedirect(JNIEnv* env, jclass, jlong agent,
                                                                                     jobject request, jlong length) {
    return framed(env,
                  [&] { return body::check_http_redirect(handle_from_integer(agent), input_of(env, request, length)); });
}

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_getJsAgentScriptTag(JNIEnv* env, jclass,
                                                                                       jlong agent, jobject request,
                                                                                       jlong length) {
    return framed(env, [&] {
        return body::get_js_agent_script_tag(handle_from_integer(agent), input_of(env, request, length));
    });
}

// ---- metrics, routes, logins --------------------------------------------------------------------

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_reportRouteTiming(JNIEnv* env, jclass, jlong agent,
                                                                                     jobject timing, jlong length) {
    return framed(env,
                  [&] { return body::report_route_timing(handle_from_integer(agent), input_of(env, timing, length)); });
}

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_reportSessionMetric(JNIEnv* env, jclass,
                                                                                       jlong agent, jobject session,
                                                                                       jlong length) {
    return framed(env, [&] {
        return body::report_session_metric(handle_from_integer(agent), input_of(env, session, length));
    });
}

JNIEXPORT jboolean JNICALL Java_io_zanth_appsensor_LibZanthAgent_reportRouteInfo(JNIEnv* env, jclass, jlong agent,
                                                                                 jobject routes, jlong length) {
    const bool reported = body::contain(
        [&] { return body::report_route_info(handle_from_integer(agent), input_of(env, routes, length)); }, false);
    return reported ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_io_zanth_appsensor_LibZanthAgent_loginFraudApply(JNIEnv* env, jclass, jlong agent,
                                                                             jobject login, jlong length) {
    (void)body::contain(
        [&] {
            body::report_login(handle_from_integer(agent), input_of(env, login, length));
            return true;
        },
        false);
}

// ---- logging, caller events, helpers ------------------------------------------------------------

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_logMessage(JNIEnv* env, jclass, jlong agent,
                                                                              jobject message, jlong length) {
    return framed(env, [&] { return body::log_message(handle_from_integer(agent), input_of(env, message, length)); });
}

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_logPayload(JNIEnv* env, jclass, jlong agent,
                                                                              jobject message, jlong length) {
    return framed(env, [&] { return body::log_payload(handle_from_integer(agent), input_of(env, message, length)); });
}

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_sendSanitizedEvents(JNIEnv* env, jclass,
                                                                                       jlong agent, jobject events,
                                                                                       jlong length) {
    return framed(env,
                  [&] { return body::send_sanitized_events(handle_from_integer(agent), input_of(env, events, length)); });
}

JNIEXPORT jstring JNICALL Java_io_zanth_appsensor_LibZanthAgent_sanitizeUri(JNIEnv* env, jclass, jstring uri) {
    return body::contain([&] { return sanitize_java_uri(env, uri); }, jstring{nullptr});
}

JNIEXPORT jint JNICALL Java_io_zanth_appsensor_LibZanthAgent_checkInjection(JNIEnv* env, jclass, jint flags,
                                                                            jobject data, jlong length) {
    const body::Input input = input_of(env, data, length);
    if (input.is_null()) return -1;
    return body::check_injection(static_cast<std::uint32_t>(flags), input.data, input.length);
}

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_startPathDiscovery0(JNIEnv* env, jclass) {
    return framed(env, [] { return body::start_path_discovery(); });
}

JNIEXPORT jstring JNICALL Java_io_zanth_appsensor_LibZanthAgent_getVersion(JNIEnv* env, jclass) {
    return body::contain(
        [&] { return zanthagent::exports::jni::java_string_of(env, zanthagent::exports::jni::utf8_to_utf16(kVersion)); },
        jstring{nullptr});
}

}  // extern "C"
