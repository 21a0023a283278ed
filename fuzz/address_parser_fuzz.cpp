// Address texts, reverse-proxy headers, web hosts and service URLs: any input gives a value or an
// error text, and a canonical address or host text parses back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/net_addr.h"
#include "util/net_uri.h"
#include "util/web_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zanthagent::util::net;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto r = parse_ip_and_port_as_str(text)) {
        auto again = parse_ip_and_port_as_str(r->ip);
        if (!again || again->ip != r->ip || again->port) std::abort();
    }
    (void)parse_reverse_proxy_header(text);
    if (auto host = parse_web_host(text)) {
        auto again = parse_web_host(*host);
        if (!again || *again != *host) std::abort();
    }
    auto sep = text.find('\n');
    std::string_view base = text.substr(0, sep);
    std::string_view app_id = sep == std::string_view::npos ? std::string_view("app") : text.substr(sep + 1);
    if (auto u = create_policies_url(base, app_id)) (void)parse_uri(u->to_string()).value();
    (void)create_input_url(base, app_id);
    return 0;
}
