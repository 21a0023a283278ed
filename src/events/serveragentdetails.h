// The server-agent-details event ("server_agent_details"), added to batches by the sending task.
#pragma once

#include <string>
#include <string_view>

#include "events/event.h"
#include "json/record.h"

namespace zanthagent::events::serveragentdetails {

class ServerAgentDetailsEvent final : public Event {
public:
    static constexpr std::string_view kEventType = "server_agent_details";

    // Starts out as a copy of the constant, so a default-constructed event already carries its
    // type.
    std::string event_type{kEventType};

    Result<std::string, std::string> to_json() const override;
    Result<nlohmann::json, std::string> to_value() const override;
    // The event holds no URI or session identifier, so the key goes unused.
    void sanitize(std::string_view) override {}
};

}  // namespace zanthagent::events::serveragentdetails

namespace zanthagent::json {

template <>
struct Record<events::serveragentdetails::ServerAgentDetailsEvent> {
    using T = events::serveragentdetails::ServerAgentDetailsEvent;
    static constexpr std::string_view name = "ServerAgentDetailsEvent";
    // The name is a separate literal, so renaming the member does not change it.
    static constexpr auto fields = std::make_tuple(required("event_type", &T::event_type));
};

}  // namespace zanthagent::json
