/*
 * Decodes command-injection rules from JSON; actions stay plain strings, so unknown ones are kept.
 */
#include "policies/cmdi.h"

#include "policies/document.h"

namespace zanthagent::policies::cmdi {

Result<CommandInjectionPolicy, std::string> decode(const nlohmann::json& value) {
    return read_document<CommandInjectionPolicy>(value);
}

}  // namespace zanthagent::policies::cmdi
