// zanth_demo_events: what the policy and event service received, from the loopback service's record
// file (one JSON line per request): the policy requests counted, then every posted event, one line
// each with its kind and a short summary.
//
//   zanth_demo_events RECORD_FILE
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <string_view>

#include "json/read.h"

namespace {

// Turns a record file into a readable report in one pass. main decodes each line into a
// RecordedLine, counts policy fetches, and parses the body of each POST a second time, because the
// posted JSON is carried inside the line as text. Events of the periodic kinds are only tallied;
// the others go through summary, which picks the members worth showing and relies on text and
// members to tolerate absent ones. Output is gathered first and printed after the last line, once
// the totals are known.
struct RecordedLine {
    std::string method;
    std::string target;
    std::string body;
};

// The text of a member, or "" when it is absent or not text; numbers and booleans as JSON.
std::string text(const nlohmann::json& event, const char* key) {
    // On a value that is not an object, find gives end(), so a stray number or string in an events
    // list yields "" here and does not throw.
    const auto it = event.find(key);
    if (it == event.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// "key=value" for each member present, separated by spaces.
std::string members(const nlohmann::json& event, std::initializer_list<const char*> keys) {
    std::string out;
    for (const char* key : keys) {
        const std::string value = text(event, key);
        // An empty string counts as absent, so {"mode":"block","directory":""} gives just
        // "mode=block".
        if (value.empty()) continue;
        if (!out.empty()) out += ' ';
        out.append(key).append("=").append(value);
    }
    return out;
}

// A kind without a branch here gives an empty summary, and its line shows the kind alone. A kind
// that matches a branch was read from a member of e, so e is an object and the value() calls below
// cannot throw for its type.
std::string summary(const std::string& kind, const nlohmann::json& e) {
    if (kind == "as") {
        const auto meta = e.find("meta");
        // Without a usable "l" the place reads "request": dp=D, param=id, m=GET, uri=/a and
        // pattern=P give "D in request id of GET /a (pattern P)".
        std::string where = meta != e.end() && meta->is_object() ? text(*meta, "l") : "";
        return text(e, "dp") + " in " + (where.empty() ? "request" : where) + " " + text(e, "param") + " of " +
               text(e, "m") + " " + text(e, "uri") + " (pattern " + text(e, "pattern") + ")";
    }
    if (kind == "patches") return members(e, {"action", "rule_id", "remote_addr"});
    if (kind == "cmdi") {
        std::string rules;
        for (const auto& match : e.value("matches", nlohmann::json::array())) {
            // Matches with ids 7 and 9 give "7,9"; with no matches the line still shows "rules="
            // and nothing after it.
            rules += (rules.empty() ? "" : ",") + text(match, "rule_id");
        }
        return members(e, {"blocked"}) + " rules=" + rules + " " + members(e, {"full_commandline"});
    }
    if (kind == "lfi") return members(e, {"blocked", "rule_id", "mode", "file_path"});
    if (kind == "lfi_path_discovery") return members(e, {"mode", "directory"});
    if (kind == "redirect") return members(e, {"from", "to", "status_code"});
    if (kind == "login") return members(e, {"event_name", "user_id", "remote_addr", "login_status"});
    if (kind == "policy-applied") return members(e, {"last_id"});
    if (kind == "appserver_routes") return std::to_string(e.value("routes", nlohmann::json::array()).size()) + " routes";
    return {};
}

}  // namespace

template <>
struct zanthagent::json::Record<RecordedLine> {
    static constexpr std::string_view name = "RecordedLine";
    static constexpr auto fields =
        std::make_tuple(required("method", &RecordedLine::method), required("target", &RecordedLine::target),
                        required("body", &RecordedLine::body));
};

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: zanth_demo_events RECORD_FILE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "zanth_demo_events: cannot read " << argv[1] << '\n';
        return 1;
    }
    std::size_t policy_requests = 0;
    std::size_t posts = 0;
    std::map<std::string, std::size_t> repeated;  // periodic kinds, counted rather than listed
    std::string line;
    // Kept until the end, so a bad record line ends the run with status 1 and nothing on standard
    // output.
    std::string listing;
    while (std::getline(in, line)) {
        auto request = zanthagent::json::from_slice<RecordedLine>(line);
        if (!request) {
            std::cerr << "zanth_demo_events: unreadable record line: " << request.error().message() << '\n';
            return 1;
        }
        if (request->method == "GET" && request->target.find("/policies/") != std::string::npos) {
            ++policy_requests;
            continue;
        }
        if (request->method != "POST") continue;
        ++posts;
        auto body = zanthagent::json::parse(request->body);
        // The order matters: operator[] throws on a non-object and would insert a null for a
        // missing key, so both are ruled out before it is used.
        if (!body || !body->is_object() || !body->contains("events") || !(*body)["events"].is_array()) {
            listing += "  (a post without an events list)\n";
            continue;
        }
        for (const auto& event : (*body)["events"]) {
            const std::string kind = text(event, "event_type");
            if (kind == "server_agent_details" || kind == "metrics" || kind == "app_config_setting") {
                ++repeated[kind];
                continue;
            }
            char head[64];
            // Two spaces, the kind padded to 19 and one more space make summaries start at column
            // 22 for kinds up to 19 characters; longer kinds push theirs right, and the buffer
            // cuts the whole at 63.
            std::snprintf(head, sizeof head, "  %-19s ", kind.c_str());
            listing += head + summary(kind, event) + "\n";
        }
    }
    std::cout << "service received " << policy_requests << " policy request(s) and " << posts
              << " event post(s):\n"
              << listing;
    for (const auto& [kind, count] : repeated) {
        char head[64];
        std::snprintf(head, sizeof head, "  %-19s ", kind.c_str());
        std::cout << head << "x" << count << '\n';
    }
    return 0;
}
