/*
 * Decodes a virtual-patch policy, including its nested rules, through the shared document reader.
 */
#include "policies/patches.h"

#include "policies/document.h"

namespace zanthagent::policies::patches {

Result<PatchesPolicy, std::string> decode(const nlohmann::json& value) {
    return read_document<PatchesPolicy>(value);
}

}  // namespace zanthagent::policies::patches
