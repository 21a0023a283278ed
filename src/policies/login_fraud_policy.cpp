/*
 * Decodes a login-fraud policy from its untyped value with the field tables declared beside its
 * types.
 */
#include "policies/login_fraud_policy.h"

#include "policies/document.h"

namespace zanthagent::policies::login_fraud_policy {

Result<LoginFraudPolicy, std::string> decode(const nlohmann::json& value) {
    return read_document<LoginFraudPolicy>(value);
}

}  // namespace zanthagent::policies::login_fraud_policy
