/*
 * Turns the details of a block into an event that owns its data, and writes that event out as JSON
 * through the field list of its `Record`.
 */
#include "features/patches/patches_event.h"

#include <utility>

namespace zanthagent::features::patches::patches_event {

std::unique_ptr<PatchesEvent> PatchesEvent::from_block(const patches_feature::BlockDetails& details,
                                                       std::optional<std::string> uri,
                                                       std::optional<std::string> remote_addr,
                                                       std::optional<std::string> method,
                                                       std::optional<std::uint64_t> size) {
    auto event = std::make_unique<PatchesEvent>();
    event->uri = std::move(uri);
    event->remote_addr = std::move(remote_addr);
    event->m = std::move(method);
    // Copied, not moved, so the caller can still return the same details with its status.
    event->patches_pid = details.patches_policy_id;
    event->regex_pid = details.regex_pid;
    event->payload = details.payload;
    // Set even when the rule had no id; the event then carries an empty string.
    event->rule_id = details.rule_id;
    event->sz = size;
    event->meta = details.meta;
    return event;
}

Result<std::string, std::string> PatchesEvent::to_json() const { return events::record_to_json(*this); }

Result<nlohmann::json, std::string> PatchesEvent::to_value() const { return events::record_to_value(*this); }

// Changes `uri` in place and ignores the key, so it must run before serialising for the output to
// show the sanitised form.
void PatchesEvent::sanitize(std::string_view) { events::sanitizer::sanitize_uri_field(uri); }

}  // namespace zanthagent::features::patches::patches_event
