#include "events/sanitizer.h"

#include <array>
#include <cstring>

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace zanthagent::events::sanitizer {

namespace {

// Calls emit(piece) for each run of output bytes of the sanitised URI, in order.
template <class Emit>
void sanitize_pieces(std::string_view uri, Emit&& emit) {
    const std::size_t q = uri.find('?');
    if (q == std::string_view::npos) {
        emit(uri);
        return;
    }
    emit(uri.substr(0, q + 1));
    const std::string_view query = uri.substr(q + 1);
    if (query.find('=') == std::string_view::npos) return;
    std::size_t start = 0;
    for (;;) {
        const std::size_t amp = query.find('&', start);
        const std::string_view piece =
            query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        emit(piece.substr(0, piece.find('=')));
        if (amp == std::string_view::npos) {
            emit("=");
            return;
        }
        emit("=&");
        start = amp + 1;
    }
}

}  // namespace

std::size_t sanitized_uri_length(std::string_view uri) {
    std::size_t n = 0;
    sanitize_pieces(uri, [&](std::string_view piece) { n += piece.size(); });
    return n;
}

void write_sanitized_uri(std::string_view uri, char* out) {
    sanitize_pieces(uri, [&](std::string_view piece) {
        if (piece.empty()) return;
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    });
}

std::optional<std::string> sanitize_uri(std::optional<std::string_view> uri) {
    if (!uri) return std::nullopt;
    std::string out(sanitized_uri_length(*uri), '\0');
    write_sanitized_uri(*uri, out.data());
    return out;
}

std::string hmac_str(std::string_view text, std::string_view key) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int mac_len = 0;
    // A zero-length key still needs a valid address: OpenSSL reads a null key as "no key given".
    static const unsigned char kNoKey = 0;
    const void* key_bytes = key.empty() ? static_cast<const void*>(&kNoKey) : key.data();
    HMAC(EVP_sha256(), key_bytes, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), mac.data(), &mac_len);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(32, '\0');
    for (std::size_t i = 0; i < 16; ++i) {
        out[2 * i] = kHex[mac[i] >> 4];
        out[2 * i + 1] = kHex[mac[i] & 0x0f];
    }
    return out;
}

}  // namespace zanthagent::events::sanitizer
