// The login-fraud and system-enablements policies, the diagnostics request included.
#include <gtest/gtest.h>

#include "document_rows.h"
#include "policies/login_fraud_policy.h"
#include "policies/system_enablements.h"

namespace zanthagent::policies {
namespace {

using testing::decoded;
using testing::expect_rows;

// Runs the login-fraud and system-enablements decoders on whole documents, for exact error texts
// and for decoded values. The two differ in strictness: login options fall back to false when left
// out, whereas the system policy requires its data and the three send flags. The builders wrap an
// inner JSON text in a valid policy, so that a row tests one part at a time. That text is inserted
// as it stands and must already be JSON.
std::string login_options(std::string_view options) {
    return R"({"policy_id":"l1","version":4,"data":{"options":)" + std::string(options) + "}}";
}
// The data is inserted bare, so a row can put null or an array where the object belongs.
std::string system_data(std::string_view data) {
    return R"({"policy_id":"s1","version":2,"data":)" + std::string(data) + "}";
}
// Fills in the three required flags, so that a failure can only come from the diagnostics value.
std::string diagnostics(std::string_view d) {
    return system_data(R"({"send_routes":true,"send_lfi_path_discovery":false,"send_agent_logs":false,"diagnostics":)" +
                       std::string(d) + "}");
}

// An option may be missing but not null: {} and [] read, while [null] fails as a non-boolean.
// Short arrays are accepted for the options only; the policy ["l1"] and the data [] both fail on
// their length. Too many elements fail for the options as well, as the row with four shows.
TEST(LoginFraudPolicy, Messages) {
    expect_rows(login_fraud_policy::decode, {
        {R"({"policy_id":"l1","version":4})", ""},
        {R"({"policy_id":"l1","version":4,"data":{}})", ""},
        {login_options("[]"), ""},
        {"{}", "missing field `policy_id`"},
        {R"({"version":4})", "missing field `policy_id`"},
        {R"({"policy_id":"l1"})", "missing field `version`"},
        {R"(["l1"])", "invalid length 1, expected struct LoginFraudPolicy with 3 elements"},
        {R"({"policy_id":"l1","version":4,"data":[]})", "invalid length 0, expected struct LoginFraudData with 1 element"},
        {login_options("[true,false,false,true]"), "invalid length 4, expected fewer elements in array"},
        {login_options(R"({"login_failed_enabled":null})"), "invalid type: null, expected a boolean"},
        {login_options(R"({"session_hijacking_enabled":"true"})"), "invalid type: string \"true\", expected a boolean"},
        {login_options("[null]"), "invalid type: null, expected a boolean"},
        {login_options("7"), "invalid type: integer `7`, expected struct LoginFraudOptions"},
    });
}

TEST(LoginFraudPolicy, OptionsDefaultToOff) {
    using login_fraud_policy::LoginFraudOptions;
    // The false defaults apply only inside a given options value. Absent data and null options
    // each stay unset at their own level, so a reader has to check both optionals before looking
    // at a flag.
    EXPECT_FALSE(decoded(login_fraud_policy::decode, R"({"policy_id":"l1","version":4})").data.has_value());
    EXPECT_FALSE(decoded(login_fraud_policy::decode, R"({"policy_id":"l1","version":4,"data":{"options":null}})")
                     .data->options.has_value());
    // The array rows fix the field order: [true] sets login_failed_enabled and leaves the rest
    // false, and session_hijacking_enabled comes third. Swapping two fields of the struct would
    // break these rows.
    const std::pair<std::string, LoginFraudOptions> rows[] = {
        {"{}", {false, false, false}},
        {R"({"login_failed_enabled":true})", {true, false, false}},
        {R"({"session_hijacking_enabled":true})", {false, false, true}},
        {"[true]", {true, false, false}},
        {"[]", {false, false, false}},
        {"[false,true,true]", {false, true, true}},
    };
    // The inputs share one check, so the options text is added to the failure message to tell them
    // apart.
    for (const auto& [options, expected] : rows) {
        EXPECT_EQ(decoded(login_fraud_policy::decode, login_options(options)).data->options, expected) << options;
    }
}

// Adding one flag at a time shows the order in which missing fields are reported: send_routes,
// then send_lfi_path_discovery, then send_agent_logs. The diagnostics key may be left out of an
// object, but in an array it needs its place, so [true,true,true] fails with length 3 of 4. Inside
// diagnostics only agent_uuids is required.
TEST(SystemEnablementsPolicy, Messages) {
    // The last_requested text is not checked as a time while decoding, so "yesterday" reads; code
    // that uses it has to cope with any string.
    expect_rows(system_enablements::decode, {
        {system_data(R"({"send_routes":true,"send_lfi_path_discovery":false,"send_agent_logs":false})"), ""},
        {diagnostics(R"({"agent_uuids":[]})"), ""},
        {diagnostics(R"({"agent_uuids":[],"last_requested":"yesterday"})"), ""},
        {R"({"policy_id":"s1","version":2})", "missing field `data`"},
        {R"({"version":2})", "missing field `policy_id`"},
        {R"(["s1",2])", "invalid length 2, expected struct SystemEnablementsPolicy with 3 elements"},
        {system_data("null"), "invalid type: null, expected struct SystemEnablementsPolicyData"},
        {system_data("{}"), "missing field `send_routes`"},
        {system_data(R"({"send_routes":true})"), "missing field `send_lfi_path_discovery`"},
        {system_data(R"({"send_routes":true,"send_lfi_path_discovery":false})"), "missing field `send_agent_logs`"},
        {system_data(R"({"send_routes":null,"send_lfi_path_discovery":false,"send_agent_logs":false})"),
         "invalid type: null, expected a boolean"},
        {system_data(R"({"send_routes":"true","send_lfi_path_discovery":false,"send_agent_logs":false})"),
         "invalid type: string \"true\", expected a boolean"},
        {system_data("[true,true,true]"), "invalid length 3, expected struct SystemEnablementsPolicyData with 4 elements"},
        {diagnostics("{}"), "missing field `agent_uuids`"},
        {diagnostics(R"({"agent_uuids":null})"), "invalid type: null, expected a sequence"},
        {diagnostics(R"({"agent_uuids":["a",1]})"), "invalid type: integer `1`, expected a string"},
        {diagnostics(R"({"agent_uuids":[],"app_log_path":5})"), "invalid type: integer `5`, expected a string"},
        {diagnostics("[null,null]"), "invalid length 2, expected struct DiagnosticsPolicy with 3 elements"},
    });
}

TEST(SystemEnablementsPolicy, DecodedFields) {
    using system_enablements::DiagnosticsPolicy;
    // The flags alternate between true and false, so that two neighbouring fields swapped in the
    // decoder would be noticed.
    auto without = decoded(system_enablements::decode,
                           system_data(R"({"send_routes":true,"send_lfi_path_discovery":false,"send_agent_logs":true})"));
    EXPECT_EQ(without.policy_id, "s1");
    EXPECT_TRUE(without.data.send_routes);
    EXPECT_FALSE(without.data.send_lfi_path_discovery);
    EXPECT_TRUE(without.data.send_agent_logs);
    EXPECT_FALSE(without.data.diagnostics.has_value());

    // The keys are given in a different order from the struct's fields, which shows that an object
    // is matched by name.
    auto with = decoded(system_enablements::decode, diagnostics(R"({"last_requested":"2020-05-20T12:15:00+02:00",
        "app_log_path":"/var/Log/app.log","agent_uuids":["0F3D2C1B-aaaa-bbbb-cccc-0123456789ab"]})"));
    // The expected fields are last_requested, app_log_path and agent_uuids. The time offset and
    // the capitals in the path and the identifier must survive unchanged.
    EXPECT_EQ(with.data.diagnostics, (DiagnosticsPolicy{"2020-05-20T12:15:00+02:00", "/var/Log/app.log",
                                                        {"0F3D2C1B-aaaa-bbbb-cccc-0123456789ab"}}));
    // Every level is an array here, so position alone assigns the values. The two optional texts
    // need null as a placeholder, or the list of identifiers would land in the wrong place.
    auto as_array = decoded(system_enablements::decode, R"(["s1",2,[true,false,false,[null,null,["u"]]]])");
    EXPECT_EQ(as_array.data.diagnostics, (DiagnosticsPolicy{std::nullopt, std::nullopt, {"u"}}));
}

}  // namespace
}  // namespace zanthagent::policies
