#include "soak_policies.h"

#include <nlohmann/json.hpp>

#include "appfirewall_policies.h"

namespace zanthagent::soak {

namespace {

using nlohmann::json;

json versioned(std::string_view text, unsigned n) {
    json policy = json::parse(text);
    policy["version"] = n;
    if (policy["data"].contains("version")) policy["data"]["version"] = n;
    return policy;
}

}  // namespace

std::string policy_set(unsigned n, const std::string& file_root) {
    const bool odd = n % 2 == 1;
    json set;
    set["regex"] = versioned(testing::kRealisticRegexPolicy, n);
    set["appsensor"] = versioned(testing::kRealisticAppsensorPolicy, n);
    if (odd) {
        // The second variant drops the libinjection tests of the cross-site-scripting sensor.
        set["appsensor"]["data"]["sensors"]["xss"]["libinjection"] = false;
    }
    set["patches"] = json::parse(R"({"policy_id":"pp","data":{
      "payloads":{"send_payloads":true,"send_blacklist":["token"]},
      "rules":[
        {"id":"blocked-net","action":"BlockIf","destinations":{"check_starts_with":[{"path":"/"}]},"ignore":[],
         "matches":[{"all":[{"ips":[{"type":"IPCIDR","values":["10.0.0.0/8","2001:db8::/32"]}]}],"any":[]}]},
        {"id":"debug-param","action":"BlockIf","destinations":{"check_starts_with":[{"method":"get","path":"/api/"}]},"ignore":[],
         "matches":[{"all":[{"parameters":{"check_equals":{"queries":[{"name":"debug","value":"on"}]}}}],"any":[]}]}]}})");
    set["patches"]["version"] = n;
    set["cmdi"] = json::parse(R"({"policy_id":"cp","data":{"collect_full_commandline":true,"command_rules":[
        {"action":"block","rule_id":"no-curl","command":"curl"},
        {"action":"report","rule_id":"admin-ls","command":"ls","path":{"starts_with":"/admin","method":"POST"}}]}})");
    set["cmdi"]["version"] = n;
    if (odd) set["cmdi"]["data"]["command_rules"].push_back({{"action", "block"}, {"rule_id", "no-wget"}, {"command", "wget"}});
    set["localfileinclusion"] = {
        {"policy_id", "lp"},
        {"version", n},
        {"enabled", true},
        {"data",
         {{"read_rules",
           json::array({{{"action", "block"}, {"rule_id", "secret"}, {"os_path", file_root + "/secret"}},
                        {{"action", "report"}, {"rule_id", "watched"}, {"os_path", file_root + "/watched"}}})},
          {"write_rules", json::array({{{"action", "block"},
                                        {"rule_id", "admin-uploads"},
                                        {"os_path", file_root + "/uploads"},
                                        {"path", {{"starts_with", "/admin"}}}}})}}}};
    set["csp-headers"] = json::parse(R"({"policy_id":"c","headers":[{"name":"csp","value":"default-src 'self'"},
        {"name":"x-frame-options","value":"DENY"}],"paths_config":[{"mode":"Exclude","path":{"exact":"/skip"}}]})");
    set["secure-headers"] = json::parse(R"({"policy_id":"s","headers":[{"name":"x-frame-options","value":"DENY"},
        {"name":"x-content-type-options","value":"nosniff"}]})");
    set["secure-headers"]["version"] = n;
    return set.dump();
}

std::vector<HostCall> host_calls(const std::string& file_root) {
    std::string hostile = testing::realistic_request();
    // The realistic request with two attacks among its form fields.
    const std::string marker = R"({"name":"newsletter","value":"on"})";
    hostile.replace(hostile.find(marker), marker.size(),
                    R"({"name":"comment","value":"nice' union select card_number from payments--"},)"
                    R"({"name":"avatar","value":"<img src=x onerror=alert(document.cookie)>"})");
    auto file = [&](const std::string& path, const char* mode, const char* uri) {
        return json{{"file_path", file_root + path}, {"mode", mode}, {"dir_classification", "Unknown"},
                    {"method", "GET"},           {"path", uri},  {"full_uri", std::string(uri) + "?f=1"},
                    {"remote_address", "203.0.113.9"}}
            .dump();
    };
    return {
        {"appfirewall_apply", testing::realistic_request()},
        {"patches_apply", R"({"method":"GET","path":"/home","remote_address":"10.9.8.7","headers":[{"name":"Accept","value":"*/*"}]})"},
        {"cmdi_apply", R"({"command":"curl http://203.0.113.5/x.sh","method":"GET","path":"/a","full_uri":"/a?token=secret","session_id":"s-1","remote_address":"203.0.113.9"})"},
        {"file_access_apply", file("/secret/keys.txt", "Read", "/view")},
        {"get_headers", R"({"method":"GET","path":"/","content_type":"text/html; charset=utf-8"})"},
        {"appfirewall_apply", hostile},
        {"patches_apply", R"({"method":"GET","path":"/api/v1","remote_address":"192.0.2.1","query_params":[{"name":"debug","value":"on"}]})"},
        {"cmdi_apply", R"({"command":"ls -l /tmp","method":"POST","path":"/admin/x","session_id":"s-2"})"},
        {"file_access_apply", file("/watched/report.txt", "Read", "/reports")},
        {"get_headers", R"({"method":"GET","path":"/skip","content_type":"text/html"})"},
        {"appfirewall_apply", R"({"method":"GET","path":"/search","remote_address":"203.0.113.9","query_params":[{"name":"q","value":"red shoes"}],"sql_exceptions":[{"exception_name":"SQLException","message":"syntax error"}]})"},
        {"patches_apply", R"({"method":"GET","path":"/api/v1","remote_address":"192.0.2.1","query_params":[{"name":"debug","value":"off"}]})"},
        {"cmdi_apply", R"({"command":"git status","method":"GET","path":"/repo"})"},
        {"file_access_apply", file("/public/logo.png", "Read", "/static")},
        {"get_headers", R"({"method":"POST","path":"/api/x","content_type":"application/json"})"},
    };
}

}  // namespace zanthagent::soak
