/*
 * Rewrites URIs so that query values are dropped, replaces session identifiers with keyed hashes
 * and makes random keys for that hashing. The field helpers at the end edit an optional in place
 * and rely on the string functions above them. Hashing goes through a context kept per thread,
 * with OpenSSL's one-shot HMAC as the fallback. Both hashes and new keys leave as lower-case
 * hexadecimal text.
 */
#include "events/sanitizer.h"

#include <cerrno>
#include <cstdint>
#include <memory>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/params.h>
#include <sys/random.h>

#include "util/os_error.h"
#include "util/str.h"

namespace zanthagent::events::sanitizer {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_hex(std::string& out, const unsigned char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out += kHexDigits[bytes[i] >> 4];
        out += kHexDigits[bytes[i] & 0xf];
    }
}

// One deleter type with an overload per OpenSSL object, so both unique_ptr kinds below can share
// it.
struct MacDeleter {
    void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
    void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

// One HMAC-SHA256 context per thread: fetching the algorithm is the expensive part of a one-shot
// HMAC, and a context must not be shared between threads. Events are hashed with the same key
// over and over, so the context keeps its key schedule and is only re-keyed for another key.
class ThreadHmac {
public:
    // Returns false when the context is missing or an OpenSSL step fails, and the caller then
    // falls back to the one-shot call.
    bool compute(std::string_view text, std::string_view key, unsigned char (&out)[EVP_MAX_MD_SIZE]) {
        if (!ctx_) return false;
        // keyed_ tells "no key yet" from "keyed with an empty key"; comparing with key_ alone
        // would take a first empty key for a repeated one.
        const bool same_key = keyed_ && key == key_;
        const auto* k = key.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(key.data());
        // A null key makes OpenSSL restart with the key already set, so an empty new key has to be
        // passed as a non-null pointer with length 0.
        if (EVP_MAC_init(ctx_.get(), same_key ? nullptr : k, same_key ? 0 : key.size(), nullptr) != 1) {
            // The state of the context is unknown after a failed init, so the next call must pass
            // its key again.
            keyed_ = false;
            return false;
        }
        if (!same_key) {
            key_.assign(key);
            keyed_ = true;
        }
        const auto* m = text.empty() ? &kEmpty : reinterpret_cast<const unsigned char*>(text.data());
        std::size_t len = 0;
        return EVP_MAC_update(ctx_.get(), m, text.size()) == 1 &&
               EVP_MAC_final(ctx_.get(), out, &len, EVP_MAX_MD_SIZE) == 1 && len == 32;
    }

    static ThreadHmac& current() {
        thread_local ThreadHmac instance;
        return instance;
    }

    static constexpr unsigned char kEmpty = 0;

private:
    ThreadHmac() {
        // Fetched once per process and shared by the threads' contexts; if the fetch fails, ctx_
        // stays null.
        static const std::unique_ptr<EVP_MAC, MacDeleter> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
        if (!mac) return;
        ctx_.reset(EVP_MAC_CTX_new(mac.get()));
        char digest[] = "SHA256";
        // Length 0 makes OpenSSL measure the string itself.
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        if (ctx_ && EVP_MAC_CTX_set_params(ctx_.get(), params) != 1) ctx_.reset();
    }

    std::unique_ptr<EVP_MAC_CTX, MacDeleter> ctx_;
    std::string key_;
    bool keyed_ = false;
};

bool hmac_sha256(std::string_view text, std::string_view key, unsigned char (&out)[EVP_MAX_MD_SIZE]) {
    if (ThreadHmac::current().compute(text, key, out)) return true;
    const unsigned char* empty = &ThreadHmac::kEmpty;
    const auto* k = key.empty() ? empty : reinterpret_cast<const unsigned char*>(key.data());
    const auto* m = text.empty() ? empty : reinterpret_cast<const unsigned char*>(text.data());
    unsigned int len = 0;
    return HMAC(EVP_sha256(), k, static_cast<int>(key.size()), m, text.size(), out, &len) != nullptr && len == 32;
}

}  // namespace

std::string sanitize_uri(std::string_view uri) {
    const std::size_t q = uri.find('?');
    if (q == std::string_view::npos) return std::string(uri);
    const std::string_view head = uri.substr(0, q + 1);
    const std::string_view query = uri.substr(q + 1);
    if (query.find('=') == std::string_view::npos) return std::string(head);

    std::string out;
    out.reserve(uri.size() + 8);
    out.append(head);
    std::size_t start = 0;
    for (;;) {
        const std::size_t amp = query.find('&', start);
        const std::string_view piece =
            query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        // Without "=" find gives npos and the whole piece is kept; "x=1=2" is cut at the first "="
        // to "x".
        out.append(piece.substr(0, piece.find('=')));
        out += '=';
        // Leaving before the "&" is added keeps the separator count unchanged: "x=1&y" becomes
        // "x=&y=".
        if (amp == std::string_view::npos) break;
        out += '&';
        start = amp + 1;
    }
    return out;
}

std::optional<std::string> sanitize_uri(const std::optional<std::string_view>& uri) {
    if (!uri) return std::nullopt;
    return sanitize_uri(*uri);
}

std::string hmac_str(std::string_view text, std::string_view key) {
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    // HMAC-SHA256 only fails when the crypto library is broken; the zero digest then stands in, so
    // no session identifier is ever sent in the clear.
    (void)hmac_sha256(text, key, digest);
    std::string out;
    out.reserve(32);
    append_hex(out, digest, 16);
    return out;
}

Result<std::string, std::string> generate_hmac_key() {
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        // getrandom may deliver fewer bytes than asked for, so each round requests only the
        // remainder, and a call interrupted by a signal is repeated.
        const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Err{util::os_error_text(errno)};
        }
        filled += static_cast<std::size_t>(n);
    }
    // Two 64-bit draws, each as 16 zero-padded digits: the same text as the bytes in order.
    std::string key;
    key.reserve(32);
    append_hex(key, bytes, sizeof bytes);
    return key;
}

void sanitize_session_id(std::optional<std::string>& session_id, std::string_view hmac_key) {
    if (!session_id) return;
    // Hashing a blank identifier would yield 32 digits that look like a real session.
    if (util::str::is_blank(*session_id)) {
        session_id.reset();
        return;
    }
    *session_id = hmac_str(*session_id, hmac_key);
}

void sanitize_uri_field(std::optional<std::string>& uri) {
    // A URI without "?" would come back unchanged, so the copy is saved.
    if (!uri || uri->find('?') == std::string::npos) return;
    *uri = sanitize_uri(*uri);
}

}  // namespace zanthagent::events::sanitizer
