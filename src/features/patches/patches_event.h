// The "patches" event: a request that a virtual-patch rule blocked, as the service gets it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "events/event.h"
#include "features/patches/patches_feature.h"
#include "features/patches/patches_meta.h"
#include "json/record.h"

namespace zanthagent::features::patches::patches_event {

class PatchesEvent final : public events::Event {
public:
    static constexpr std::string_view kEventType = "patches";
    static constexpr std::string_view kAction = "blocked";

    std::string_view event_type = kEventType;
    std::string_view action = kAction;
    std::optional<std::string> uri;  // the full request URI until sanitised
    std::optional<std::string> remote_addr;
    std::optional<std::string> m;
    std::optional<std::string> patches_pid;
    std::optional<std::string> regex_pid;
    std::optional<std::vector<patches_feature::PatchesPayload>> payload;
    std::optional<std::string> rule_id;
    std::optional<std::uint64_t> sz;
    std::optional<PatchesMeta> meta;

    // The event of a blocked request: the request's full URI, client address, method and size,
    // and copies of the block details.
    static std::unique_ptr<PatchesEvent> from_block(const patches_feature::BlockDetails& details,
                                                    std::optional<std::string> uri,
                                                    std::optional<std::string> remote_addr,
                                                    std::optional<std::string> method,
                                                    std::optional<std::uint64_t> size);

    Result<std::string, std::string> to_json() const override;
    Result<nlohmann::json, std::string> to_value() const override;
    // Drops the query values of `uri`; nothing else changes (payloads were cut and masked when
    // collected).
    void sanitize(std::string_view hmac_key) override;
};

}  // namespace zanthagent::features::patches::patches_event

namespace zanthagent::json {
template <>
struct Record<features::patches::patches_event::PatchesEvent> {
    using T = features::patches::patches_event::PatchesEvent;
    static constexpr std::string_view name = "PatchesEvent";
    static constexpr auto fields = std::make_tuple(
        required<events::FixedText>("event_type", &T::event_type), required<events::FixedText>("action", &T::action),
        optional("uri", &T::uri), optional("remote_addr", &T::remote_addr), optional("m", &T::m),
        optional("patches_pid", &T::patches_pid), optional("regex_pid", &T::regex_pid),
        optional("payload", &T::payload), optional("rule_id", &T::rule_id), optional("sz", &T::sz),
        optional("meta", &T::meta));
};
}  // namespace zanthagent::json
