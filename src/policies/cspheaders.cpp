/*
 * Decodes the header policy from JSON; unlike the clickjacking policy, it declares no version.
 */
#include "policies/cspheaders.h"

#include "policies/document.h"

namespace zanthagent::policies::cspheaders {

Result<CspHeadersPolicy, std::string> decode(const nlohmann::json& value) {
    return read_document<CspHeadersPolicy>(value);
}

}  // namespace zanthagent::policies::cspheaders
