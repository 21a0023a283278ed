// Redirect locations and local server names: any bytes give a decision without a crash, a host
// never holds a character that ends a host, and a redirect request read from the input is judged
// with an event that can be written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exports/models/response_headers.h"
#include "features/http_redirect/http_redirect.h"
#include "features/http_redirect/location.h"
#include "json/read.h"
#include "util/str.h"

namespace {

using namespace zanthagent;
using namespace zanthagent::features::http_redirect;

struct WritingSender {
    void send(events::EventPtr event) const {
        if (!event->to_json()) std::abort();
    }
};

const HTTPRedirect<WritingSender>& check() {
    static const auto state = HTTPRedirect<WritingSender>::new_(
        {{"*.partner.test", "www.friend.test", "[odd]", "data:text/plain"}, true, true, false}, WritingSender{},
        nullptr);
    return state;
}

void check_host(const LocationHost& host) {
    if (host.kind != LocationHost::Kind::Host) return;
    if (host.value.empty()) std::abort();
    for (char c : host.value) {
        if (c == '/' || c == '\\' || c == '?' || c == '#' || c == '@' || c == ' ' || c == '\t' || c == '\n') std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto request = json::from_slice<exports::internal::HttpRedirectReq>(text)) {
        (void)check().allow_redirect(request->location_header, request->local_server, *request, request->status_code);
        return 0;
    }
    // Otherwise: a location, and after the first line feed a local server name.
    const auto split = text.find('\n');
    const std::string_view location = text.substr(0, split);
    check_host(location_host(util::str::to_lower_unicode(browser_normalized(location))));
    check_host(location_host(location));
    (void)get_data_and_content_type(location);
    if (split != std::string_view::npos) {
        const std::string server(text.substr(split + 1));
        (void)local_host(server);
        (void)strip_port(server);
        (void)check().allow_redirect(std::string(location), server, exports::internal::HttpRedirectReq{}, 302);
    }
    return 0;
}
