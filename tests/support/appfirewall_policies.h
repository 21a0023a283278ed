// A realistic pattern table, application-firewall policy and request document, shared by the
// inspection fuzz target and the benchmarks.
#pragma once

#include <string>
#include <string_view>

namespace zanthagent::testing {

inline constexpr std::string_view kRealisticRegexPolicy = R"json({"policy_id":"regex-1","version":7,"data":{"version":7,"patterns":[
  {"id":"xss-1","pattern":"<script[^>]*>"},
  {"id":"xss-2","pattern":"javascript\\s*:"},
  {"id":"xss-3","pattern":"\\bon(error|load|click|mouseover|focus)\\s*="},
  {"id":"xss-4","pattern":"<iframe"},
  {"id":"xss-5","pattern":"document\\.(cookie|domain|write)"},
  {"id":"xss-6","pattern":"\\beval\\s*\\("},
  {"id":"xss-7","pattern":"<img[^>]+src\\s*="},
  {"id":"xss-8","pattern":"expression\\s*\\("},
  {"id":"xss-9","pattern":"vbscript\\s*:"},
  {"id":"xss-10","pattern":"<svg[^>]*>"},
  {"id":"sqli-1","pattern":"union\\s+(all\\s+)?select","safe_pattern":"[a-z ]{0,12}"},
  {"id":"sqli-2","pattern":"select\\s+[^\\s]+\\s+from\\s"},
  {"id":"sqli-3","pattern":"insert\\s+into\\s"},
  {"id":"sqli-4","pattern":"drop\\s+table"},
  {"id":"sqli-5","pattern":"\\bor\\s+1\\s*=\\s*1"},
  {"id":"sqli-6","pattern":"\\bsleep\\s*\\(\\s*\\d+"},
  {"id":"sqli-7","pattern":"benchmark\\s*\\("},
  {"id":"sqli-8","pattern":"information_schema"},
  {"id":"sqli-9","pattern":"waitfor\\s+delay"},
  {"id":"sqli-10","pattern":"'\\s*;\\s*--"},
  {"id":"cmdi-1","pattern":";\\s*(cat|ls|id|whoami|uname)\\b"},
  {"id":"cmdi-2","pattern":"\\|\\s*(nc|bash|sh|perl)\\b"},
  {"id":"cmdi-3","pattern":"\\$\\([^)]*\\)"},
  {"id":"cmdi-4","pattern":"`[^`]+`"},
  {"id":"cmdi-5","pattern":"&&\\s*(rm|curl|wget)\\b"},
  {"id":"fpt-1","pattern":"\\.\\./"},
  {"id":"fpt-2","pattern":"\\.\\.\\\\"},
  {"id":"fpt-3","pattern":"/etc/(passwd|shadow|hosts)"},
  {"id":"fpt-4","pattern":"%2e%2e(%2f|/)"},
  {"id":"fpt-5","pattern":"c:\\\\windows"},
  {"id":"null-1","pattern":"%00"},
  {"id":"null-2","pattern":"\\x00"},
  {"id":"retr-1","pattern":"https?://[^/]*\\d+\\.\\d+\\.\\d+\\.\\d+"},
  {"id":"retr-2","pattern":"(ftp|file|gopher)://"},
  {"id":"retr-3","pattern":"@\\d+\\.\\d+"},
  {"id":"xxe-1","pattern":"<!ENTITY"},
  {"id":"xxe-2","pattern":"<!DOCTYPE[^>]+SYSTEM"},
  {"id":"safe-ids","pattern":"^[0-9a-f-]{36}$"}]}})json";

inline constexpr std::string_view kRealisticAppsensorPolicy = R"({"policy_id":"as-1","version":12,"data":{
  "options":{"payloads":{"send_payloads":true,"log_payloads":false,"send_blacklist":{"password":["*"]}},
             "uri_options":{"collect_full_uri":false}},
  "sensors":{
    "ignore_rules":[
      {"destinations":{"paths":[{"method":"GET","path":"/health*"}]}},
      {"locations":{"header":["authorization"],"cookie":["session*"]}},
      {"sensors":{"retr":["retr-3"]},"destinations":{"routes":["static"]}},
      {"safe_patterns":["safe-ids"]}],
    "xss":{"libinjection":true,"dynamic_patterns":["zq-xss-li","xss-1","xss-2","xss-3","xss-4","xss-5","xss-6","xss-7","xss-8","xss-9","xss-10"]},
    "sqli":{"libinjection":true,"dynamic_patterns":["zq-sqli-li","sqli-1","sqli-2","sqli-3","sqli-4","sqli-5","sqli-6","sqli-7","sqli-8","sqli-9","sqli-10"]},
    "cmdi":{"dynamic_patterns":["cmdi-1","cmdi-2","cmdi-3","cmdi-4","cmdi-5"]},
    "fpt":{"dynamic_patterns":["fpt-1","fpt-2","fpt-3","fpt-4","fpt-5"]},
    "nullbyte":{"dynamic_patterns":["null-1","null-2"]},
    "retr":{"dynamic_patterns":["retr-1","retr-2","retr-3"]},
    "xxe":{"dynamic_patterns":["xxe-1","xxe-2"]},
    "resp_codes":{"series_400_enabled":true,"series_500_enabled":true},
    "ua":{"empty_enabled":true},
    "req_size":{"limit":1024},
    "resp_size":{"limit":4096},
    "errors":{"sql_exception_enabled":true,"csrf_exception_enabled":true},
    "database":{"large_result":{"limit":1000}}}}})";

// A form POST of about 3 KB with ordinary browser headers, cookies and fields and no attack.
inline std::string realistic_request() {
    std::string r = R"({"method":"POST","path":"/account/profile","route_id":"profile-update",
"full_uri":"https://shop.example.test/account/profile?tab=details&lang=en-GB&ref=nav","remote_address":"203.0.113.45",
"session_id":"6f1c2d9e-5a7b-4c3d-9e8f-0a1b2c3d4e5f","user_id":"customer-88231","status_code":200,
"user_agent":"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36",
"request_bytes_length":1874,"response_bytes_length":48211,
"query_params":[{"name":"tab","value":"details"},{"name":"lang","value":"en-GB"},{"name":"ref","value":"nav"}],
"post_params":[{"name":"first_name","value":"Margaret"},{"name":"last_name","value":"O'Neill-Baptiste"},
 {"name":"email","value":"margaret.oneill@example.test"},{"name":"phone","value":"+44 20 7946 0958"},
 {"name":"address","value":"Flat 4, 17 Harbour View Road, Portsmouth"},{"name":"postcode","value":"PO1 3AX"},
 {"name":"bio","value":"Keen gardener & amateur photographer. I like long walks, old maps, and good coffee; ask me about tomatoes!"},
 {"name":"newsletter","value":"on"},{"name":"csrf_token","value":"c2a1f0e4-8b9d-4e6f-a7c5-3d2e1f0a9b8c"},
 {"name":"preferences","value":"{\"theme\":\"dark\",\"units\":\"metric\",\"notify\":[\"email\",\"sms\"]}"}],
"headers":[{"name":"Host","value":"shop.example.test"},
 {"name":"User-Agent","value":"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36"},
 {"name":"Accept","value":"text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8"},
 {"name":"Accept-Language","value":"en-GB,en;q=0.9"},{"name":"Accept-Encoding","value":"gzip, deflate, br"},
 {"name":"Content-Type","value":"application/x-www-form-urlencoded"},
 {"name":"Origin","value":"https://shop.example.test"},{"name":"Referer","value":"https://shop.example.test/account/profile?tab=details"},
 {"name":"X-Forwarded-For","value":"203.0.113.45, 10.0.0.12"},{"name":"X-Request-Id","value":"9b2f6c1e-3d4a-4b5c-8d7e-6f5a4b3c2d1e"},
 {"name":"Authorization","value":"Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJjdXN0b21lci04ODIzMSJ9.c2lnbmF0dXJl"},
 {"name":"Sec-Fetch-Site","value":"same-origin"},{"name":"Sec-Fetch-Mode","value":"navigate"},{"name":"Cache-Control","value":"max-age=0"},
 {"name":"Cookie","value":"session_id=6f1c2d9e5a7b; cart=3; consent=analytics%3Dfalse%26ads%3Dfalse"}],
"cookies":[{"name":"session_id","value":"6f1c2d9e5a7b"},{"name":"cart","value":"3"},{"name":"consent","value":"analytics=false&ads=false"},
 {"name":"recently_viewed","value":"sku-4411,sku-9182,sku-2203,sku-7730"}],
"path_params":[{"name":"section","value":"profile"}],
"request_body":"first_name=Margaret&last_name=O%27Neill-Baptiste&email=margaret.oneill%40example.test&phone=%2B44+20+7946+0958&address=Flat+4%2C+17+Harbour+View+Road%2C+Portsmouth&postcode=PO1+3AX&newsletter=on",
"content_type":"application/x-www-form-urlencoded",
"sql_exceptions":[],"database_result_sizes":[12,3]})";
    return r;
}

}  // namespace zanthagent::testing
