/*
 * Decodes the clickjacking JSON value into its typed policy, or returns an error text instead.
 */
#include "policies/clickjacking.h"

#include "policies/document.h"

namespace zanthagent::policies::clickjacking {

Result<ClickjackingPolicy, std::string> decode(const nlohmann::json& value) {
    return read_document<ClickjackingPolicy>(value);
}

}  // namespace zanthagent::policies::clickjacking
