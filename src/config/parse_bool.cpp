/*
 * Reads optional text as one of three states: an absent value gives an empty optional, recognised
 * text gives true or false, and anything else, the empty string included, gives an error.
 */
#include "config/parse_bool.h"

#include <string>

namespace zanthagent::config::builder {

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

Result<std::optional<bool>, error::AgentConfigError> parse_bool(std::string_view name,
                                                                 std::optional<std::string_view> value) {
    if (!value) return std::optional<bool>{};
    // The words are compared before trimming and the digits after it, so " 1 " is true while "
    // true " and "TRUE" fail.
    if (*value == "true") return std::optional<bool>{true};
    if (*value == "false") return std::optional<bool>{false};
    std::string_view t = *value;
    while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
    while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
    if (t == "0") return std::optional<bool>{false};
    if (t == "1") return std::optional<bool>{true};
    std::string msg = "Failed to parse boolean: Value ";
    msg += *value;
    msg += " for config property ";
    msg += name;
    msg += " is not true/false or 0/1";
    return Err{error::AgentConfigError{std::move(msg), true, {}}};
}

}  // namespace zanthagent::config::builder
