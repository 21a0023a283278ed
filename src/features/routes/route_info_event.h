// The "appserver_routes" event: one newly discovered route with its id.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "events/event.h"
#include "features/routes/route_info.h"

namespace zanthagent::features::routes::routes {

// Owns everything it sends: the constructor moves the route in, and the id is passed separately
// because it is computed before that move. Both serialisers go through the Record below, so a new
// member reaches the output only once it is listed there.
class RouteInfoEvent final : public events::Event {
public:
    static constexpr std::string_view kEventType = "appserver_routes";

    // The route's fields are moved into the event.
    RouteInfoEvent(RouteInfo route, std::string route_id);

    // An ordinary member rather than only the constant, because the Record refers to its fields by
    // pointer to member. The constructor leaves it at this default.
    std::string_view event_type = kEventType;
    std::string route_id;
    std::string method;
    std::string uri;
    std::vector<ParamInfo> path_params;
    std::vector<ParamInfo> request_params;
    // Filled from the route's legacy_params.
    std::optional<std::vector<std::string>> params;
    std::optional<std::string> destination;
    std::optional<std::string> view;
    std::optional<std::string> handler_method;
    std::optional<std::vector<std::string>> request_content_type;
    std::optional<nlohmann::json> metadata;
    // Filled from the route's legacy_rid.
    std::optional<std::string> rid;

    Result<std::string, std::string> to_json() const override { return events::record_to_json(*this); }
    Result<nlohmann::json, std::string> to_value() const override { return events::record_to_value(*this); }
    // Routes carry no request data: nothing to sanitise.
    void sanitize(std::string_view) override {}
};

}  // namespace zanthagent::features::routes::routes

namespace zanthagent::json {
template <>
struct Record<features::routes::routes::RouteInfoEvent> {
    using E = features::routes::routes::RouteInfoEvent;
    static constexpr std::string_view name = "RouteInfoEvent";
    // The two legacy fields change their key between input and output: "legacy_params" is read and
    // "params" is written, and likewise "legacy_rid" becomes "rid".
    static constexpr auto fields = std::make_tuple(
        required<events::FixedText>("event_type", &E::event_type), required("route_id", &E::route_id),
        required("method", &E::method), required("uri", &E::uri), required("path_params", &E::path_params),
        required("request_params", &E::request_params), optional("params", &E::params),
        optional("destination", &E::destination), optional("view", &E::view),
        optional("handler_method", &E::handler_method), optional("request_content_type", &E::request_content_type),
        optional("metadata", &E::metadata), optional("rid", &E::rid));
};
}  // namespace zanthagent::json
