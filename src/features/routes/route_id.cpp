/*
 * Derives two identifiers for a route: a UUID text from its method and URI, and a 64-bit
 * SipHash-1-3 value over a wider set of its fields. The first hashes a namespace and the two texts
 * with SHA-1; the second writes the fields into one byte buffer and hashes that. Both depend on
 * the exact bytes and their order, so reordering or adding a field changes the results for routes
 * already identified.
 */
#include "features/routes/route_id.h"

#include <array>
#include <cstdio>

#include <openssl/evp.h>

namespace zanthagent::features::routes::routes {

namespace {

// The count must lie between 1 and 63, because shifting a 64-bit value by 64 is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;
    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    // The word enters v3 before the round and v0 after it; this single round is the 1 in
    // SipHash-1-3.
    void compress(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// Takes at most 8 bytes, lowest first on every host: 01 02 gives 0x0201, and no bytes give 0.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < n; ++i) m |= std::uint64_t{p[i]} << (8 * i);
    return m;
}

// The byte stream the route hash reads.
class HashInput {
public:
    void text(std::string_view s) {
        // The end byte keeps the pair "ab", "c" apart from "a", "bc"; 0xff does not occur in valid
        // UTF-8.
        bytes_.append(s);
        bytes_.push_back(static_cast<char>(0xff));
    }
    void number(std::uint64_t n) {
        for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    }
    void optional_text(const std::optional<std::string>& s) {
        // The flag separates an absent text from a present but empty one.
        number(s ? 1 : 0);
        if (s) text(*s);
    }
    void names(const std::vector<ParamInfo>& params) {
        // Writing the count first marks where a list ends, so a name moved from one list to the
        // next changes the hash.
        number(params.size());
        for (const auto& p : params) text(p.name);
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// 6ba7b814-9dad-11d1-80b4-00c04fd430c8
constexpr std::array<unsigned char, 16> kX500Namespace = {0x6b, 0xa7, 0xb8, 0x14, 0x9d, 0xad, 0x11, 0xd1,
                                                          0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

}  // namespace

std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view data) {
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
               k1 ^ 0x7465646279746573ULL};
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) s.compress(load_le(p + i, 8));
    // This last word is compressed even when no bytes remain. It holds up to 7 bytes plus the
    // length's low byte on top: 10 bytes make one full word, then two bytes with 10 in the highest
    // place.
    s.compress(load_le(p + i, n - i) | (std::uint64_t{n & 0xff} << 56));
    s.v2 ^= 0xff;
    for (int r = 0; r < 3; ++r) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::string get_route_id(std::optional<std::string_view> method, std::optional<std::string_view> uri) {
    std::string name(kX500Namespace.begin(), kX500Namespace.end());
    // An absent method or URI adds nothing, so it gives the same id as an empty one.
    name.append(method.value_or(std::string_view()));
    name.append(uri.value_or(std::string_view()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(name.data(), name.size(), digest, &length, EVP_sha1(), nullptr);
    // These lines set the UUID version to 5 and the variant bits to binary 10: 0xa7 becomes 0x57,
    // and 0xff becomes 0xbf.
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0f) | 0x50);
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3f) | 0x80);
    std::string out;
    out.reserve(36);
    static constexpr char kHex[] = "0123456789abcdef";
    // SHA-1 yields 20 bytes, of which the first 16 are used; 32 hex digits and four hyphens make
    // the 36 characters reserved.
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0f]);
    }
    return out;
}

std::uint64_t deep_hash(const RouteInfo& route) {
    HashInput in;
    in.text(route.method);
    in.text(route.uri);
    in.optional_text(route.destination);
    in.optional_text(route.handler_method);
    // As with the optional texts, a missing list and an empty one hash differently.
    in.number(route.request_content_type ? 1 : 0);
    if (route.request_content_type) {
        in.number(route.request_content_type->size());
        for (const auto& type : *route.request_content_type) in.text(type);
    }
    in.names(route.path_params);
    in.names(route.request_params);
    return siphash13(0, 0, in.bytes());
}

}  // namespace zanthagent::features::routes::routes
