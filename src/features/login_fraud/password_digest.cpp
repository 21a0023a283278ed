/*
 * Joins application id, password and user id into one message, computes its HMAC-SHA256 under the
 * key and writes the result as hexadecimal text. The buffers that held the message and the raw
 * digest are wiped on the way out.
 */
#include "features/login_fraud/password_digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "features/login_fraud/secret_text.h"
#include "util/str.h"

namespace zanthagent::features::login_fraud {

std::optional<std::string> password_digest(std::string_view app_id, std::string_view key, std::string_view password,
                                           const std::optional<std::string>& user_id) {
    if (util::str::is_blank(app_id) || util::str::is_blank(key) || util::str::is_blank(password)) return std::nullopt;

    std::string message;
    // Reserving the full length, with 2 for the colons, avoids a reallocation that would leave an
    // unwiped copy of the password behind.
    message.reserve(app_id.size() + password.size() + (user_id ? user_id->size() : 0) + 2);
    message.append(app_id).append(1, ':').append(password).append(1, ':');
    if (user_id) message.append(*user_id);

    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length) != nullptr;
    wipe(message);
    if (!ok || length != 32) {
        OPENSSL_cleanse(mac, sizeof mac);
        return std::nullopt;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first: byte 0xa7 gives "a7", so 32 bytes make 64 digits.
        out += kHex[mac[i] >> 4];
        out += kHex[mac[i] & 0xf];
    }
    OPENSSL_cleanse(mac, sizeof mac);
    return out;
}

}  // namespace zanthagent::features::login_fraud
