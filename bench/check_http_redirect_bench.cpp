// The per-redirect work of the redirect check, as the agent's check_http_redirect does it: a
// typical allow-list of five entries and three kinds of location (a path on the same site, an
// allowed partner host, a reported host whose event is built and handed to the sender).
#include <benchmark/benchmark.h>

#include "exports/models/response_headers.h"
#include "features/http_redirect/http_redirect.h"

namespace {

using namespace zanthagent;
using namespace zanthagent::features::http_redirect;

// Drops every event, as a full queue would; the event is still built.
struct DroppingSender {
    void send(events::EventPtr event) const { benchmark::DoNotOptimize(event); }
};

const HTTPRedirect<DroppingSender> kCheck = HTTPRedirect<DroppingSender>::new_(
    {{"*.partner.example", "www.payments.example", "login.example.org", "*.cdn.example.net", "static.example.com"},
     true, true, false},
    DroppingSender{}, nullptr);

void run(benchmark::State& state, std::string_view location) {
    exports::internal::HttpRedirectReq request;
    request.method = "GET";
    request.path = "/checkout/done";
    request.full_uri = "https://shop.example.com/checkout/done?order=1234";
    request.remote_addr = "203.0.113.7";
    request.route_id = "route-17";
    request.session_id = "0123456789abcdef";
    request.location_header = std::string(location);
    request.local_server = "shop.example.com:8443";
    request.status_code = 302;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            kCheck.allow_redirect(request.location_header, request.local_server, request, request.status_code));
    }
}

void BM_CheckHttpRedirectRelative(benchmark::State& state) { run(state, "/checkout/receipt?order=1234"); }
void BM_CheckHttpRedirectAllowListed(benchmark::State& state) {
    run(state, "https://pay.partner.example/session/abc?return=https%3A%2F%2Fshop.example.com%2F");
}
void BM_CheckHttpRedirectReported(benchmark::State& state) { run(state, "https://evil.example/phish?x=1"); }

BENCHMARK(BM_CheckHttpRedirectRelative);
BENCHMARK(BM_CheckHttpRedirectAllowListed);
BENCHMARK(BM_CheckHttpRedirectReported);

}  // namespace
