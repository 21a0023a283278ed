// URI sanitising of arbitrary bytes: never a crash, no parameter value survives in the query, every
// parameter name is kept in order, and sanitising twice changes nothing. The keyed hash and the
// session rule take the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/sanitizer.h"

namespace {

std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zanthagent::events::sanitizer;
    const std::string_view uri(reinterpret_cast<const char*>(data), size);
    const std::string out = sanitize_uri(uri);

    check(sanitize_uri(out) == out);
    check(sanitize_uri(std::optional<std::string_view>(uri)) == out);

    const std::size_t q = uri.find('?');
    if (q == std::string_view::npos) {
        check(out == uri);
    } else {
        check(out.compare(0, q + 1, uri.substr(0, q + 1)) == 0);
        const std::string_view in_query = uri.substr(q + 1);
        const std::string_view out_query = std::string_view(out).substr(q + 1);
        if (in_query.find('=') == std::string_view::npos) {
            check(out_query.empty());
        } else {
            const auto in_pieces = split(in_query, '&');
            const auto out_pieces = split(out_query, '&');
            check(in_pieces.size() == out_pieces.size());
            for (std::size_t i = 0; i < in_pieces.size(); ++i) {
                // "name=" with nothing after the one "=": the name kept, the value gone.
                const std::string_view piece = out_pieces[i];
                check(!piece.empty() && piece.back() == '=' && piece.find('=') == piece.size() - 1);
                check(piece.substr(0, piece.size() - 1) == in_pieces[i].substr(0, in_pieces[i].find('=')));
            }
        }
    }

    const std::string_view key = uri.substr(0, size / 2);
    const std::string hash = hmac_str(uri.substr(size / 2), key);
    check(hash.size() == 32 && hash.find_first_not_of("0123456789abcdef") == std::string::npos);
    std::optional<std::string> sid{std::string(uri)};
    sanitize_session_id(sid, key);
    check(!sid || sid->size() == 32);
    return 0;
}
