/*
 * Assembles the error texts shared by the export bodies. Callers pass the names that vary, so
 * null_pointer_error("policy_bytes") gives "Pointer policy_bytes was null".
 */
#include "exports/internal/messages.h"

namespace zanthagent::exports::internal {

std::string no_agent_error() {
    std::string out = "Failed to get agent: ";
    out += kAgentPointerWasNull;
    return out;
}

std::string null_pointer_error(std::string_view pointer_name) {
    std::string out = "Pointer ";
    out += pointer_name;
    out += " was null";
    return out;
}

// The reader's own message goes last, after the document name.
std::string parse_error(std::string_view document_name, const json::Error& error) {
    std::string out = "Failed to parse ";
    out += document_name;
    out += " from slice: ";
    out += error.to_string();
    return out;
}

}  // namespace zanthagent::exports::internal
