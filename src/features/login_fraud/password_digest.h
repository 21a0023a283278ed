// The keyed digest that identifies the password of a failed login without revealing it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zanthagent::features::login_fraud {

// HMAC-SHA256 of app_id ":" password ":" user_id (nothing after the second colon without a user)
// under `key`, as 64 lower-case hexadecimal digits. None when the application id, the key or the
// password is blank, or when the digest cannot be computed. The message, which holds the
// password, is wiped before this returns.
std::optional<std::string> password_digest(std::string_view app_id, std::string_view key, std::string_view password,
                                           const std::optional<std::string>& user_id);

}  // namespace zanthagent::features::login_fraud
