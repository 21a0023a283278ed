// The thirteen enablement flags answered to the host after a policy update or poll.
#pragma once

#include <tuple>

#include "json/record.h"

namespace zanthagent::features {

struct EnablementHints {
    bool patches = false;
    bool appfirewall = false;
    bool cmdi = false;
    bool headers = false;
    bool jsagentinjection = false;
    bool session_hijacking = false;
    bool http_redirect = false;
    bool local_file_access = false;
    bool xml_body_inspection = false;
    bool login_success_enabled = false;
    bool login_failed_enabled = false;
    bool system_send_routes = false;
    bool system_send_lfi_path_discovery = false;
};

}  // namespace zanthagent::features

namespace zanthagent::json {
template <>
struct Record<features::EnablementHints> {
    using H = features::EnablementHints;
    static constexpr std::string_view name = "EnablementHints";
    static constexpr auto fields = std::make_tuple(
        required("patches", &H::patches), required("appfirewall", &H::appfirewall), required("cmdi", &H::cmdi),
        required("headers", &H::headers), required("jsagentinjection", &H::jsagentinjection),
        required("session_hijacking", &H::session_hijacking), required("http_redirect", &H::http_redirect),
        required("local_file_access", &H::local_file_access),
        required("xml_body_inspection", &H::xml_body_inspection),
        required("login_success_enabled", &H::login_success_enabled),
        required("login_failed_enabled", &H::login_failed_enabled),
        required("system_send_routes", &H::system_send_routes),
        required("system_send_lfi_path_discovery", &H::system_send_lfi_path_discovery));
};
}  // namespace zanthagent::json
