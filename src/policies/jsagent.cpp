/*
 * Decodes a JavaScript agent policy, returning either the document or the reader's message.
 */
#include "policies/jsagent.h"

#include "policies/document.h"

namespace zanthagent::policies::jsagent {

Result<JsAgentPolicy, std::string> decode(const nlohmann::json& value) {
    return read_document<JsAgentPolicy>(value);
}

}  // namespace zanthagent::policies::jsagent
