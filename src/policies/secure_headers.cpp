/*
 * Hands the JSON value to the shared document reader, instantiated for this policy's type.
 */
#include "policies/secure_headers.h"

#include "policies/document.h"

namespace zanthagent::policies::secure_headers {

Result<SecureHeadersPolicy, std::string> decode(const nlohmann::json& value) {
    return read_document<SecureHeadersPolicy>(value);
}

}  // namespace zanthagent::policies::secure_headers
