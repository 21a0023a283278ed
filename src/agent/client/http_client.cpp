#include "agent/client/http_client.h"

#include "agent/client/curl_engine.h"
#include "agent/client/trusted_roots.h"

namespace zanthagent::agent::client {

PendingResponse HttpClient::send(Request request) const {
    return detail::CurlEngine::perform(engine_, std::move(request));
}

HttpClient create_http_client(const asio::any_io_executor& loop) {
    return HttpClient(std::make_shared<detail::CurlEngine>(loop, trusted_roots_pem()));
}

}  // namespace zanthagent::agent::client
