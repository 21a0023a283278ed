/*
 * Overwrites a string's whole buffer before emptying it, because clear() alone leaves the bytes.
 */
#include "features/login_fraud/secret_text.h"

#include <openssl/crypto.h>

namespace zanthagent::features::login_fraud {

void wipe(std::string& text) noexcept {
    OPENSSL_cleanse(text.data(), text.capacity());
    text.clear();
}

}  // namespace zanthagent::features::login_fraud
