/*
 * Decides how much of a detected value may be sent or logged, and cuts it to size. Each of the two
 * outputs needs the policy's flag, the application's switch and, for named values, the black and
 * white lists. Lengths are counted in UTF-8 characters while match spans are in bytes, so the
 * helpers convert between the two and cut only at character starts. List keys are lower-cased on
 * construction and names on lookup, which makes the rules ignore case.
 */
#include "appfirewall/payloads_redactor.h"

#include <algorithm>

#include "util/str.h"

namespace zanthagent::appfirewall::payloads_redactor {

namespace {

// UTF-8 continuation bytes have 10 as their top two bits: in "é", stored as C3 A9, A9 & C0 is 80,
// so only C3 counts as a character.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset of the character at position `chars`, or the text's size when it has fewer.
std::size_t byte_offset_of_char(std::string_view text, std::size_t chars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(text[i])) continue;
        // For "aéb" and position 2, the bytes at 0 and 1 are counted, the one at 2 is skipped, and
        // offset 3 is returned.
        if (seen == chars) return i;
        ++seen;
    }
    return text.size();
}

std::size_t count_chars(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation(c); }));
}

// The first `chars` characters.
std::string_view first_chars(std::string_view text, std::size_t chars) {
    return text.substr(0, byte_offset_of_char(text, chars));
}

// Expects `name` already in lower case, as the keys are. A missing list names nothing.
bool names(const std::optional<ParamMap>& list, const std::string& name, std::string_view location) {
    if (!list) return false;
    auto it = list->find(name);
    if (it == list->end()) return false;
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](const std::string& l) { return l == "*" || l == location; });
}

std::optional<ParamMap> lowered(const std::optional<ParamMap>& map) {
    if (!map) return std::nullopt;
    return policies::appfirewall::lower_case_keys(*map);
}

// The window of at most 2048 characters that shows the match.
std::string_view payload_window(std::string_view value, std::optional<Span> span) {
    const std::size_t n = count_chars(value);
    if (!span || n <= kMaxPayloadChars) return first_chars(value, kMaxPayloadChars);
    // The span may reach past the text, since the caller shortens the value first; clamping keeps
    // both ends inside and in order.
    const std::size_t start_byte = std::min(span->first, value.size());
    const std::size_t end_byte = std::clamp(span->second, start_byte, value.size());
    const std::size_t start = count_chars(value.substr(0, start_byte));
    const std::size_t match = count_chars(value.substr(start_byte, end_byte - start_byte));
    std::size_t window_start = 0;
    if (match <= kMaxPayloadChars) {
        // Centres the match: in 5000 ASCII characters with a match at 3000 to 3100, pad is (2048 -
        // 100) / 2 = 974 and the window starts at 2026. The enclosing test keeps this unsigned
        // subtraction from wrapping.
        const std::size_t pad = (kMaxPayloadChars - match) / 2;
        window_start = start > pad ? start - pad : 0;
    }
    const std::size_t from = byte_offset_of_char(value, window_start);
    return first_chars(value.substr(from), kMaxPayloadChars);
}

}  // namespace

bool allow_payload(bool enabled, const std::optional<ParamMap>& blacklist, const std::optional<ParamMap>& whitelist,
                   ParamLocation location, std::string_view name) {
    if (!enabled) return false;
    const std::string_view l = payload_rule_name(location);
    const std::string lower = util::str::to_lower_unicode(name);
    // The blacklist wins over the whitelist. No whitelist allows every other name, while one that
    // is present but empty allows none.
    if (names(blacklist, lower, l)) return false;
    if (!whitelist) return true;
    return names(whitelist, lower, l);
}

PayloadsRedactor::PayloadsRedactor(const std::optional<policies::appfirewall::Payloads>& payloads,
                                   bool allow_payloads, bool allow_log_payloads)
    : allow_payloads_(allow_payloads), allow_log_payloads_(allow_log_payloads) {
    // Without payload settings, the flags and lists keep the defaults of the class.
    if (!payloads) return;
    send_payloads_ = payloads->send_payloads;
    log_payloads_ = payloads->log_payloads;
    send_blacklist_ = lowered(payloads->send_blacklist);
    send_whitelist_ = lowered(payloads->send_whitelist);
    log_blacklist_ = lowered(payloads->log_blacklist);
    log_whitelist_ = lowered(payloads->log_whitelist);
}

RedactedPayloads PayloadsRedactor::get_payloads(std::optional<std::string_view> name,
                                                std::optional<ParamLocation> location, std::string_view value,
                                                std::optional<Span> span) const {
    RedactedPayloads out;
    const std::string_view kept = first_chars(value, kMaxValueChars);
    // Set before the rules are consulted, so truncation is reported even when no text is released.
    if (kept.size() < value.size()) out.payload_truncated = true;
    // The lists are keyed by name and location, so a value lacking either cannot be checked and is
    // withheld.
    if (!name || !location) return out;
    if (allow_payloads_ && allow_payload(send_payloads_, send_blacklist_, send_whitelist_, *location, *name)) {
        // The window is taken from the shortened value, so the payload is always part of what
        // full_payload would hold.
        out.payload = std::string(payload_window(kept, span));
    }
    if (allow_log_payloads_ && allow_payload(log_payloads_, log_blacklist_, log_whitelist_, *location, *name)) {
        out.full_payload = std::string(kept);
    }
    return out;
}

RedactedPayloads PayloadsRedactor::get_exception_payloads(std::string_view text) const {
    RedactedPayloads out;
    // Exception text has no parameter name or location, so the lists play no part and only the
    // flags and switches decide.
    if (send_payloads_ && allow_payloads_) out.payload = std::string(first_chars(text, kMaxPayloadChars));
    if (log_payloads_) {
        const std::string_view kept = first_chars(text, kMaxValueChars);
        // Truncation depends on the policy's log flag alone; the application switch withholds just
        // the text.
        if (kept.size() < text.size()) out.payload_truncated = true;
        if (allow_log_payloads_) out.full_payload = std::string(kept);
    }
    return out;
}

}  // namespace zanthagent::appfirewall::payloads_redactor
