// File-access decisions and path discovery over arbitrary paths in both styles: each input line is
// a rule location (every other line also carries a request predicate) and a file open. Every open
// gives at most two outcomes, and every discovered directory joined with its file name gives back
// the opened path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "agent/eventsender/event_sender.h"
#include "events/file_access.h"
#include "features/file_access/inspector.h"
#include "features/file_access/path_discovery_task.h"

namespace {

using namespace zanthagent;
using features::file_access::FileAccessRequest;
using util::path::OSComparablePathBuf;
using util::path::PathStyle;

// The views point into the text passed in, so that buffer must outlive them. Empty input gives no
// lines, an empty line in the middle is kept, and a final line feed adds none: "a\n\nb\n" gives
// "a", "" and "b". The cap of 64 bounds the rules and opens that one input can cause.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty() && out.size() < 64) {
        auto end = text.find('\n');
        out.push_back(text.substr(0, end));
        // The last line has no line feed. Without this break, npos + 1 would wrap to 0, nothing
        // would be removed, and the same line would be pushed until the cap.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

// Policy, channels, inspector and task are built anew on each call, so the two styles share
// nothing.
void run_style(const std::vector<std::string_view>& lines, PathStyle style) {
    policies::file_access::FileAccessPolicy policy{"p", 1, true, policies::file_access::FileAccessPolicyData{}};
    std::vector<policies::file_access::FileAccessRule> rules;
    const char* actions[] = {"block", "report", "ignore"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The predicate takes three bytes of the line and the request path below takes four, so a
        // line's own predicate is a prefix of its request path: "/abc" gives "/ab" and "/abc".
        policies::rules::PathPredicate predicate{std::string(lines[i].substr(0, 3)), std::nullopt, "get"};
        std::string rule_id = "r";
        rule_id += std::to_string(i);
        rules.push_back({actions[i % 3], std::move(rule_id), OSComparablePathBuf::from(lines[i], style),
                         i % 2 ? std::optional(predicate) : std::nullopt});
    }
    // Copy first, move second: the other order would leave the read rules with a moved-from
    // vector.
    policy.data->read_rules = rules;
    policy.data->write_rules = std::move(rules);

    auto [tx, rx] = agent::channel::bounded<features::file_access::PathDiscoveryRecord>(256);
    auto [events_tx, events_rx] = agent::channel::bounded<events::EventPtr>(256);
    auto logger = agent::logging::noop_logger();
    features::file_access::FileAccessInspector inspector(std::move(policy), std::move(tx), true, logger);
    features::file_access::FilePathDiscoveryTask task(
        agent::eventsender::RefactoredEventSender(std::move(events_tx), "k", logger), std::move(rx), logger);

    for (std::string_view line : lines) {
        FileAccessRequest request;
        request.file_path = OSComparablePathBuf::from(line, style);
        request.mode = features::file_access::FileOpenMode::ReadWrite;
        request.request_path = std::string(line.substr(0, 4));
        if (inspector.apply(request).size() > 2) std::abort();
        // Discovery records become events only when the task is drained, so empty it before
        // reading the event queue. Doing both for each line keeps every event next to the request
        // it is compared with.
        while (task.drain() > 0) {
        }
        while (auto event = events_rx.try_recv()) {
            // The cast to a reference also checks the type: any other event throws std::bad_cast,
            // which nothing here catches.
            const auto& e = dynamic_cast<const events::file_access::LFIPathDiscoveryEvent&>(**event);
            const char separator = style == PathStyle::Posix ? '/' : '\\';
            std::string joined = e.directory.native();
            joined += separator;
            joined += e.file_name.native();
            // Compared with the original form, which is normalised but not upper-cased, and not
            // with the raw line, which may differ from it.
            if (joined != request.file_path.original()) std::abort();
            (void)(*event)->to_json();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(data), size));
    run_style(lines, PathStyle::Posix);
    run_style(lines, PathStyle::Windows);
    return 0;
}
