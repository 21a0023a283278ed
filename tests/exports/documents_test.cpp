// The request and answer documents of the exports: the reading rules each one adds to the common
// ones (defaults, null, array form, reading hooks) and the exact answer layouts.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "exports/models/cmdi_file_access.h"
#include "exports/models/create_agent.h"
#include "exports/models/logging.h"
#include "exports/models/patches.h"
#include "exports/models/policies.h"
#include "exports/models/reports.h"
#include "exports/models/request_response.h"
#include "exports/models/self_test.h"
#include "features/cmdi/command_exe_info.h"
#include "features/file_access/file_access_request.h"
#include "features/login_fraud/login_info.h"
#include "features/routes/route_info.h"
#include "json/read.h"

namespace zanthagent::exports {
namespace {

// The reader's message without its position, or "" when the document reads.
template <class T>
std::string read_error(std::string_view input) {
    // The result tests false on failure. A reader error with an empty message would look like
    // success here, so the error rows all spell out a message.
    auto r = json::from_slice<T>(input);
    return r ? std::string() : r.error().message();
}

// Both members point at string literals in the tables below, so a row owns nothing. A NUL inside
// `input` would cut the document short when it is converted to a string_view.
struct Row {
    const char *input;
    const char *error;  // "" = reads
};

// `T` appears in no parameter type, so the caller has to name it. The rows are checked with
// EXPECT, so one wrong row does not hide the ones after it.
template <class T>
void check_reads(const std::vector<Row> &rows) {
    for (const auto &row : rows) EXPECT_EQ(read_error<T>(row.input), row.error) << row.input;
}

TEST(RequestDocuments, ArrayFormsNeedEveryPosition) {
    // The 22 positions all accept null, but none may be left out: 21 elements report the count
    // reached. With 23, the struct is complete after the 22nd element, so the extra one is
    // reported as trailing characters, not as a wrong length.
    check_reads<ffi::RequestResponseFfi>({
        {"[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,"
         "null]",
         ""},
        {"[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]",
         "invalid length 21, expected struct RequestResponseFfi with 22 elements"},
        {"[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,"
         "null,null]",
         "trailing characters"},
        {"true", "invalid type: boolean `true`, expected struct RequestResponseFfi"},
    });
    check_reads<jni::RequestResponseJni>({{"[]", "invalid length 0, expected struct RequestResponseJni with 18 elements"}});
    // The ninth position holds a list of exceptions, so `["a"]` is one Exception with a single
    // element. The error names that inner struct although the outer array has all its 11
    // positions: 8 nulls, the list and 2 nulls.
    check_reads<jni::ErrorsAndDatabaseSensorInputJni>(
        {{R"([null,null,null,null,null,null,null,null,[["a"]],null,null])", "invalid length 1, expected struct Exception with 2 elements"},
         {R"({"csrf_exception":"x"})", R"(invalid type: string "x", expected struct Exception)"},
         {R"({"database_result_sizes":[1,2.5]})", "invalid type: floating point `2.5`, expected u32"},
         {"1", "invalid type: integer `1`, expected struct ErrorsAndDatabaseSensorInputJni"}});
    // A missing defaulted position takes its default; the next required one is then counted.
    check_reads<features::cmdi::CommandExeInfo>({
        {R"(["ls",null,null,false,null,null,null,null,null])", ""},
        {R"(["ls",null,null])", "invalid length 4, expected struct CommandExeInfo with 9 elements"},
        {R"({"command":"a","non_shell_exec":null})", "invalid type: null, expected a boolean"},
    });
    // An absent `route_id` has a default, but an explicit null does not fall back to it and is
    // refused as a wrong type.
    check_reads<internal::RouteTimingReq>({{"[\"r\"]", "invalid length 1, expected struct RouteTimingReq with 2 elements"},
                                           {R"({"route_id":null,"timing_ms":1})", "invalid type: null, expected a string"}});
    // As with `route_id`, `thread` may be absent from the object form but may not be null. In the
    // array form its position still has to be filled.
    check_reads<internal::LogMessage>({{R"(["WARN","m"])", "invalid length 2, expected struct LogMessage with 3 elements"},
                                       {R"({"level":"WARN","thread":null,"message":"m"})",
                                        "invalid type: null, expected a string"}});
    // Being nullable does not make a position optional in an array: six elements fail for want of
    // the seventh. The -1 is an integer of the right kind but out of range, so it is reported as
    // an invalid value and not as an invalid type.
    check_reads<ffi::MetricsRequest>({{"[1,null,null,null,null,null]", "invalid length 6, expected struct MetricsRequest with 7 elements"},
                                      {R"({"elapsed_time":-1})", "invalid value: integer `-1`, expected u64"}});
    // The empty `session_id` passes, since a required text has to be present but may be empty. The
    // first complaint is therefore the absent `ip`.
    check_reads<internal::SessionMetricReq>({{R"({"session_id":"","user_id":"u","user_agent":"a"})", "missing field `ip`"}});
    check_reads<models::TestSendEventsReq>({{"[]", "invalid length 0, expected struct TestSendEventsReq with 8 elements"}});
    check_reads<features::patches::patches_feature::SuspiciousQuickCheckRequest>(
        {{"[null,null,null,null,null]", "invalid length 5, expected struct SuspiciousQuickCheckRequest with 6 elements"}});
    check_reads<features::login_fraud::LoginInfo>(
        {{R"({"event_name":"Logout"})", "unknown variant `Logout`, expected `Success` or `Failure`"},
         {"[\"Success\"]", "invalid length 1, expected struct LoginInfo with 10 elements"}});
}

TEST(RequestDocuments, ParametersAndCollections) {
    // Name and value both default to the empty text, so `{}` and even `[]` read as parameters. The
    // unknown key `x` is skipped, and the repeated name `a` stays as two entries in input order.
    auto ffi_doc = json::from_slice<ffi::RequestResponseFfi>(
        R"({"query_params":[{"name":"a"},{},[],{"name":"a","value":"2","x":0}],"remote_addr":"1.2.3.4"})");
    // The checks below dereference the result, so a failed read has to end the test here.
    ASSERT_TRUE(ffi_doc) << ffi_doc.error().to_string();
    ASSERT_EQ(ffi_doc->query_params->size(), 4u);
    EXPECT_EQ((*ffi_doc->query_params)[0].value, "");
    EXPECT_EQ((*ffi_doc->query_params)[1].name, "");
    EXPECT_EQ((*ffi_doc->query_params)[2].name, "");
    EXPECT_EQ((*ffi_doc->query_params)[3].value, "2");
    EXPECT_FALSE(ffi_doc->remote_address) << "the Java key is not the C key";
    EXPECT_EQ(read_error<ffi::RequestResponseFfi>(R"({"headers":[{"name":null}]})"),
              "invalid type: null, expected a string");

    // Headers here are a map from a name to its list of values, unlike the list of name and value
    // objects in the C form.
    auto jni_doc = json::from_slice<jni::RequestResponseJni>(
        R"({"headers":{"Accept":["a","b"],"X":["1"],"X":["2"]},"remote_address":"1.2.3.4","status_code":null})");
    ASSERT_TRUE(jni_doc) << jni_doc.error().to_string();
    EXPECT_EQ(jni_doc->headers->at("Accept"), (std::vector<std::string>{"a", "b"}));
    // A repeated key replaces the earlier list instead of being merged with it: `["1"]` is dropped
    // and `["2"]` stays.
    EXPECT_EQ(jni_doc->headers->at("X"), (std::vector<std::string>{"2"}));
    EXPECT_FALSE(jni_doc->remote_addr);
    EXPECT_FALSE(jni_doc->status_code);
    EXPECT_EQ(read_error<jni::RequestResponseJni>(R"({"headers":[{"name":"a","value":"b"}]})"),
              "invalid type: sequence, expected a map");

    // These collections are plain, not optional: an absent key gives an empty one, while null is
    // refused.
    auto patches = json::from_slice<ffi::PatchesRequestFfi>("{}");
    ASSERT_TRUE(patches);
    EXPECT_TRUE(patches->query_params.empty() && patches->cookies.empty());
    EXPECT_EQ(read_error<ffi::PatchesRequestFfi>(R"({"cookies":null})"), "invalid type: null, expected a sequence");
    // The number reported is not the input's length. Five nulls fill positions 0 to 4, the absent
    // positions 5 to 8 take their defaults, and position 9 is the first that has none.
    EXPECT_EQ(read_error<ffi::PatchesRequestFfi>("[null,null,null,null,null]"),
              "invalid length 9, expected struct PatchesRequestFfi with 11 elements");
}

TEST(RequestDocuments, ReadingHooksNormaliseTexts) {
    // The path keeps its original spelling for `original()`. The request path is lowered beyond
    // ASCII, so `Ä` becomes `ä`, while the `Ö` in the method stays as it is.
    auto access = json::from_slice<features::file_access::FileAccessRequest>(
        R"({"file_path":"/Tmp/X","dir_classification":"Temp","mode":"ReadWrite","request_path":"/ÄB/C",)"
        R"("method":"PÖST"})");
    ASSERT_TRUE(access) << access.error().to_string();
    EXPECT_EQ(access->file_path.original(), "/Tmp/X");
    EXPECT_EQ(access->request_path, "/äb/c");
    EXPECT_EQ(access->method, "pÖst") << "the method lowers ASCII letters only";

    // The first URI goes from no-break space, space, `/users/{id}//`, space, tab to
    // `/users/{id}//` by trimming, and then to `/users/{id}` by dropping the end slashes. The
    // second route uses the array form with all 11 positions, and its parameter has no type.
    auto routes = json::from_slice<std::vector<features::routes::routes::RouteInfo>>(
        "[{\"method\":\"GET\",\"uri\":\"\\u00a0 /users/{id}// \\t\",\"path_params\":[{\"name\":\"id\",\"type\":"
        "\"integer\"}],\"request_params\":[],\"metadata\":{\"k\":[1]}},"
        "[\"Post\",\"//\",[],[{\"name\":\"q\"}],null,null,null,null,null,null,null]]");
    ASSERT_TRUE(routes) << routes.error().to_string();
    ASSERT_EQ(routes->size(), 2u);
    EXPECT_EQ((*routes)[0].method, "get");
    EXPECT_EQ((*routes)[0].uri, "/users/{id}");
    EXPECT_EQ((*routes)[0].path_params[0].param_type, features::routes::routes::ParamType::Integer);
    EXPECT_EQ((*routes)[1].uri, "/");
    EXPECT_EQ((*routes)[1].request_params[0].param_type, features::routes::routes::ParamType::Unknown);
    // Trimming covers Unicode spaces such as U+3000 and U+2028. A URI made of slashes keeps one,
    // but an empty one stays empty, and no leading slash is added to `é/`.
    const struct {
        const char *uri;
        const char *clean;
    } uris[] = {{"", ""}, {"/", "/"}, {"//", "/"}, {"/a/b//", "/a/b"}, {" \u3000/a/ \u2028", "/a"}, {"é/", "é"}};
    for (const auto &u : uris) EXPECT_EQ(features::routes::routes::RouteInfo::clean_uri(u.uri), u.clean) << u.uri;
    // Type names are matched with their case: `integer` reads above, `Integer` does not.
    EXPECT_EQ(read_error<std::vector<features::routes::routes::RouteInfo>>(
                  R"([{"method":"GET","uri":"/","path_params":[{"name":"a","type":"Integer"}],"request_params":[]}])"),
              "unknown variant `Integer`, expected one of `unknown`, `integer`, `float`, `string`, `boolean`, `char`, "
              "`object`");

    // Ten different positions are filled, and those checked include the second, fourth and last,
    // so a shifted field order would show.
    auto login = json::from_slice<features::login_fraud::LoginInfo>(
        R"(["Failure","ua","1.2.3.4",["Host"],"s","u","pw",true,"/login","/"])");
    ASSERT_TRUE(login) << login.error().to_string();
    EXPECT_EQ(login->user_agent, "ua");
    EXPECT_EQ(login->header_keys->front(), "Host");
    EXPECT_EQ(login->referrer, "/");

    auto timing = json::from_slice<internal::RouteTimingReq>(R"({"timing_ms":5})");
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->route_id, "?");
    // The level's case does not matter to `to_logger_level`, so `tRaCe` maps to Trace.
    auto line = json::from_slice<internal::LogMessage>(R"({"level":"tRaCe","message":"m"})");
    ASSERT_TRUE(line);
    EXPECT_EQ(internal::to_logger_level(line->level), agent::logging::Level::Trace);
    EXPECT_EQ(line->thread, "");
}

// The answers are compared as whole texts, so a changed key order, or a null written where a key
// was left out, fails the test.
TEST(AnswerDocuments, LayoutsAndKeyOrder) {
    using features::cmdi::CommandInjectionApplyResults;
    // Empty lists are written as `[]` and a missing command line as null, but the wrapper's absent
    // first member leaves no key at all.
    CommandInjectionApplyResults empty;
    EXPECT_EQ(json::to_string(internal::CommandInjectionApplyResponse{std::nullopt, empty}),
              R"({"apply_response":{"blocked":false,"commands":[],"matches":[],"full_commandline":null}})");
    CommandInjectionApplyResults matched{true, {{"sh", 2}}, {{"r1", std::nullopt}, {"r2", "sh"}}, "sh -c x"};
    EXPECT_EQ(json::to_string(matched),
              R"({"blocked":true,"commands":[{"command":"sh","arg_count":2}],"matches":[{"rule_id":"r1",)"
              R"("command":null},{"rule_id":"r2","command":"sh"}],"full_commandline":"sh -c x"})");
    // This answer and the next carry the same two keys in opposite orders, so the two layouts
    // cannot be swapped for one another.
    EXPECT_EQ(json::to_string(ffi::CommandInjectionApplyResponseFFI{false, "e"}), R"({"blocked":false,"error":"e"})");
    EXPECT_EQ(json::to_string(internal::FileAccessApplyResponse{"e", false}), R"({"error":"e","blocked":false})");

    internal::PollPoliciesRsp poll;
    // The enablements are left at their defaults, all false. The policies are given out of order
    // on purpose: nlohmann::json sorts object keys, so `appsensor` comes out before `z` and `a`
    // before `b`, while the enablements keep a fixed order that is not alphabetical.
    poll.new_policies_and_enablements = internal::PoliciesEnablements{{}, nlohmann::json{{"z", 1}, {"appsensor", {{"b", 1}, {"a", 2}}}}};
    poll.errors = std::vector<std::string>{"bad"};
    EXPECT_EQ(json::to_string(poll),
              R"({"new_policies_and_enablements":{"enablements":{"patches":false,"appfirewall":false,"cmdi":false,)"
              R"("headers":false,"jsagentinjection":false,"session_hijacking":false,"http_redirect":false,)"
              R"("local_file_access":false,"xml_body_inspection":false,"login_success_enabled":false,)"
              R"("login_failed_enabled":false,"system_send_routes":false,"system_send_lfi_path_discovery":false},)"
              R"("policies":{"appsensor":{"a":2,"b":1},"z":1}},"errors":["bad"]})");

    internal::CreateAgentRsp created;
    // `agent_enabled` and `error` are left unset, so the expected text also fixes their defaults:
    // true, and a null that is written out.
    created.agent_ptr = 42;
    created.config = nlohmann::json{{"b", {{"y", 1}, {"x", 2}}}, {"a", nullptr}};
    EXPECT_EQ(json::to_string(created),
              R"({"agent_enabled":true,"agent_ptr":42,"config":{"a":null,"b":{"x":2,"y":1}},"error":null})");
    // An absent second member is left out here, unlike the null `error` of the create-agent
    // answer.
    EXPECT_EQ(json::to_string(internal::LoginFraudApplyRsp{1, std::nullopt}), R"({"events_created":1})");
}

}  // namespace
}  // namespace zanthagent::exports
