/*
 * Hands the JSON value to the shared document reader, which fills this policy's type or returns an
 * error text.
 */
#include "policies/system_enablements.h"

#include "policies/document.h"

namespace zanthagent::policies::system_enablements {

Result<SystemEnablementsPolicy, std::string> decode(const nlohmann::json& value) {
    return read_document<SystemEnablementsPolicy>(value);
}

}  // namespace zanthagent::policies::system_enablements
