// The thirteen enablement flags answered to the host after a policy update or poll.
#pragma once

#include <atomic>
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

    bool operator==(const EnablementHints&) const = default;
};

// The live flags of a feature set: each written by the policy update step of its kind and read
// on its own, without a lock, so a copy taken during an update may mix before and after.
struct EnablementFlags {
    std::atomic<bool> patches{false};
    std::atomic<bool> appfirewall{false};
    std::atomic<bool> cmdi{false};
    std::atomic<bool> headers{false};
    std::atomic<bool> jsagentinjection{false};
    std::atomic<bool> session_hijacking{false};
    std::atomic<bool> http_redirect{false};
    std::atomic<bool> local_file_access{false};
    std::atomic<bool> xml_body_inspection{false};
    std::atomic<bool> login_success_enabled{false};
    std::atomic<bool> login_failed_enabled{false};
    // Route and path discovery reports are on until a policy turns them off.
    std::atomic<bool> system_send_routes{true};
    std::atomic<bool> system_send_lfi_path_discovery{true};

    // The thirteen flags, loaded one after another in field order.
    EnablementHints hints() const {
        EnablementHints h;
        h.patches = patches.load();
        h.appfirewall = appfirewall.load();
        h.cmdi = cmdi.load();
        h.headers = headers.load();
        h.jsagentinjection = jsagentinjection.load();
        h.session_hijacking = session_hijacking.load();
        h.http_redirect = http_redirect.load();
        h.local_file_access = local_file_access.load();
        h.xml_body_inspection = xml_body_inspection.load();
        h.login_success_enabled = login_success_enabled.load();
        h.login_failed_enabled = login_failed_enabled.load();
        h.system_send_routes = system_send_routes.load();
        h.system_send_lfi_path_discovery = system_send_lfi_path_discovery.load();
        return h;
    }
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
