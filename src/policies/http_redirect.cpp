/*
 * Decodes an HTTP redirect policy through the shared document reader, passing its error text on.
 */
#include "policies/http_redirect.h"

#include "policies/document.h"

namespace zanthagent::policies::http_redirect {

Result<HTTPRedirectPolicy, std::string> decode(const nlohmann::json& value) {
    return read_document<HTTPRedirectPolicy>(value);
}

}  // namespace zanthagent::policies::http_redirect
