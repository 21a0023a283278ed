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
    // The JVM may return null here, with an exception pending. The destructor then has nothing to
    // release, and callers must test data() before using it.
    StringChars(JNIEnv* env, jstring s) : env_(env), s_(s), chars_(env->GetStringUTFChars(s, nullptr)) {}
    ~StringChars() {
        if (chars_ != nullptr) env_->ReleaseStringUTFChars(s_, chars_);
    }
    // A copy would release the same characters a second time.
    StringChars(const StringChars&) = delete;
    StringChars& operator=(const StringChars&) = delete;

    // Valid only while this object lives, and null when the JVM gave no characters.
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
    // Declared outside the block so that the result outlives the JVM's characters, which are
    // released at the closing brace, before any new Java string is made.
    std::string sanitized;
    {
        StringChars chars(env, uri);
        // Without the characters a Java exception is pending: nothing but the release may be called.
        if (chars.data() == nullptr) return nullptr;
        // Counts bytes of modified UTF-8, not characters, so it matches the data in chars: a
        // string holding just "é" gives 2.
        const jsize length = env->GetStringUTFLength(uri);
        if (length < 0) return nullptr;
        sanitized = zanthagent::events::sanitizer::sanitize_uri(
            std::string_view(chars.data(), static_cast<std::size_t>(length)));
    }
    // The sanitised text is still modified UTF-8, so it goes back by way of UTF-16. U+1F600
    // arrives as the six bytes ED A0 BD ED B8 80, which decode to the units D83D and DE00, the
    // surrogate pair Java expects. Text that does not decode gives null.
    auto units = zanthagent::exports::jni::modified_utf8_to_utf16(sanitized);
    if (!units) return nullptr;
    return zanthagent::exports::jni::java_string_of(env, *units);
}

}  // namespace

extern "C" {

// ---- agent creation and self-test ---------------------------------------------------------------

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_createAgent(JNIEnv* env, jclass, jobject request,
                                                                               jlong length) {
    // The creation result is kept whole instead of going through framed, because the agent behind
    // it is needed again if the answer cannot be delivered.
    const body::CreatedAgent created = body::create_agent_contained(input_of(env, request, length));
    jbyteArray answer = zanthagent::exports::jni::byte_array_of(env, created.outcome);
    // Without the array Java never learns the new agent's handle and could not use or release it,
    // so the agent is discarded here.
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
    // Works from the request alone and takes no agent handle. As in the other framed methods, the
    // Input is made inside the lambda and used only during this call.
    return framed(env, [&] { return body::generate_config_file_hmac_keys(input_of(env, request, length)); });
}

// A method of the agent-and-document shape: its body in the containment scope, answer as a byte
// array.
#define ZANTH_AGENT_DOCUMENT_METHOD(method, body_fn)                                                        \
    JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_##method(JNIEnv* env, jclass,       \
                                                                                jlong agent, jobject document, \
                                                                                jlong length) {             \
        return framed(env, [&] { return body_fn(handle_from_integer(agent), input_of(env, document, length)); }); \
    }

// A method of the agent shape.
#define ZANTH_AGENT_METHOD(method, body_fn)                                                                   \
    JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_##method(JNIEnv* env, jclass, jlong agent) { \
        return framed(env, [&] { return body_fn(handle_from_integer(agent)); });                              \
    }

// The polls: updates they took stay waiting when no answer array reaches Java.
#define ZANTH_POLL_METHOD(method, body_fn)                                                                    \
    JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_##method(JNIEnv* env, jclass, jlong agent) { \
        body::PollAnswer answer = body_fn(handle_from_integer(agent));                                        \
        jbyteArray bytes = zanthagent::exports::jni::byte_array_of(env, answer.outcome);                      \
        if (bytes != nullptr) answer.delivered();                                                             \
        return bytes;                                                                                         \
    }

// Each line below defines one exported function. Its symbol is the Java class path joined to the
// first argument, so that argument must match the Java method's name exactly; a mismatch still
// compiles and shows up only when Java calls the method. The second argument is the body to run,
// and its parameters must fit the shape of the macro chosen.
ZANTH_POLL_METHOD(requestPolicies, body::request_policies)
ZANTH_POLL_METHOD(pollNewPolicies, body::poll_new_policies)

ZANTH_AGENT_DOCUMENT_METHOD(updatePolicies, body::update_policies)
ZANTH_AGENT_DOCUMENT_METHOD(performAppFirewallInspection, body::perform_app_firewall_inspection)
ZANTH_AGENT_DOCUMENT_METHOD(applyAppFirewallOnErrorsAndDatabaseSensor,
                            body::apply_app_firewall_on_errors_and_database_sensor)
ZANTH_AGENT_DOCUMENT_METHOD(patchesInspectRequest, body::patches_inspect_request_jni)
ZANTH_AGENT_DOCUMENT_METHOD(patchesIsRequestSuspicious, body::patches_is_request_suspicious)
ZANTH_AGENT_DOCUMENT_METHOD(getCommandInjectionWithPathMatches, body::get_command_injection_with_path_matches)
ZANTH_AGENT_DOCUMENT_METHOD(fileAccessOnOpen, body::file_access_apply)
ZANTH_AGENT_DOCUMENT_METHOD(getHeaders, body::get_headers)
ZANTH_AGENT_DOCUMENT_METHOD(checkHttpRedirect, body::check_http_redirect)
ZANTH_AGENT_DOCUMENT_METHOD(getJsAgentScriptTag, body::get_js_agent_script_tag)
ZANTH_AGENT_DOCUMENT_METHOD(reportRouteTiming, body::report_route_timing)
ZANTH_AGENT_DOCUMENT_METHOD(reportSessionMetric, body::report_session_metric)
ZANTH_AGENT_DOCUMENT_METHOD(logMessage, body::log_message)
ZANTH_AGENT_DOCUMENT_METHOD(logPayload, body::log_payload)
ZANTH_AGENT_DOCUMENT_METHOD(sendSanitizedEvents, body::send_sanitized_events)

// ---- methods of their own -----------------------------------------------------------------------

JNIEXPORT jboolean JNICALL Java_io_zanth_appsensor_LibZanthAgent_reportRouteInfo(JNIEnv* env, jclass, jlong agent,
                                                                                 jobject routes, jlong length) {
    // The last argument is the value for a contained fault. Java therefore sees false both for a
    // fault and for the failures that report_route_info itself answers with false.
    const bool reported = body::contain(
        [&] { return body::report_route_info(handle_from_integer(agent), input_of(env, routes, length)); }, false);
    return reported ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_io_zanth_appsensor_LibZanthAgent_loginFraudApply(JNIEnv* env, jclass, jlong agent,
                                                                             jobject login, jlong length) {
    (void)body::contain(
        [&] {
            // The Java method returns nothing, so the variant without a response is called. The
            // lambda returns true only to give contain a value of the same type as its fallback,
            // and that value is then discarded.
            body::report_login(handle_from_integer(agent), input_of(env, login, length));
            return true;
        },
        false);
}

JNIEXPORT jstring JNICALL Java_io_zanth_appsensor_LibZanthAgent_sanitizeUri(JNIEnv* env, jclass, jstring uri) {
    // The fallback is written as a typed null so that it has the same type as the lambda's result.
    // If sanitising throws, StringChars still releases the characters as the stack unwinds.
    return body::contain([&] { return sanitize_java_uri(env, uri); }, jstring{nullptr});
}

JNIEXPORT jint JNICALL Java_io_zanth_appsensor_LibZanthAgent_checkInjection(JNIEnv* env, jclass, jint flags,
                                                                            jobject data, jlong length) {
    // A null or non-direct buffer gives a null Input and the answer -1. A direct buffer with a
    // negative length is not null: it is checked as empty data.
    const body::Input input = input_of(env, data, length);
    if (input.is_null()) return -1;
    // The cast keeps the bit pattern of the flags, since Java has no unsigned int: -1 arrives as
    // 0xFFFFFFFF.
    return body::check_injection(static_cast<std::uint32_t>(flags), input.data, input.length);
}

JNIEXPORT jbyteArray JNICALL Java_io_zanth_appsensor_LibZanthAgent_startPathDiscovery0(JNIEnv* env, jclass) {
    // Needs neither an agent nor a document, so the lambda captures nothing.
    return framed(env, [] { return body::start_path_discovery(); });
}

JNIEXPORT jstring JNICALL Java_io_zanth_appsensor_LibZanthAgent_getVersion(JNIEnv* env, jclass) {
    // The conversion allocates, so it runs inside the scope as well, and a fault there gives Java
    // null instead of crossing into the JVM. A new string is made on each call.
    return body::contain(
        [&] { return zanthagent::exports::jni::java_string_of(env, zanthagent::exports::jni::utf8_to_utf16(kVersion)); },
        jstring{nullptr});
}

}  // extern "C"
