#include "features/patches/parameter_checks.h"

#include <algorithm>
#include <span>

#include "regex/match_budget.h"

namespace zanthagent::features::patches::patches_feature {

namespace {

bool is_lead_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Characters (UTF-8 lead bytes) in text.
std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += is_lead_byte(c) ? 1 : 0;
    return n;
}

// The byte offset where character number `index` begins (text.size() past the end).
std::size_t byte_of_char(std::string_view text, std::size_t index) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_lead_byte(text[i])) {
            if (seen == index) return i;
            ++seen;
        }
    }
    return text.size();
}

bool name_fits(const CheckEntry& entry, const PreparedItem& item) {
    return entry.name_id == kAnyName || entry.name_id == item.name_id;
}

bool value_fits(CheckKind kind, std::string_view lower_value, std::string_view entry) {
    switch (kind) {
        case CheckKind::Equals: return lower_value == entry;
        case CheckKind::Includes: return lower_value.find(entry) != std::string_view::npos;
        default: return lower_value.starts_with(entry);
    }
}

// Kept between calls, one per thread: a scratch space that one exceptionally large request made
// large is given back after it.
constexpr std::size_t kKeptMemoEntries = 1 << 16;

template <class T>
void trim_vector(std::vector<T>& v) {
    if (v.capacity() > kKeptMemoEntries) std::vector<T>().swap(v);
}

}  // namespace

std::string_view first_chars(std::string_view text, std::size_t max_chars) {
    return text.substr(0, byte_of_char(text, max_chars));
}

std::string_view payload_window(std::string_view value, std::size_t match_start, std::size_t match_end) {
    const std::size_t total = char_count(value);
    if (total <= kMaxPayloadChars) return value;
    match_start = std::min(match_start, value.size());
    match_end = std::clamp(match_end, match_start, value.size());
    const std::size_t start = char_count(value.substr(0, match_start));
    const std::size_t length = char_count(value.substr(match_start, match_end - match_start));
    std::size_t begin = 0;
    if (length <= kMaxPayloadChars) {
        const std::size_t half_room = (kMaxPayloadChars - length) / 2;
        begin = start >= half_room ? start - half_room : 0;
    }
    const std::size_t from = byte_of_char(value, begin);
    return first_chars(value.substr(from), kMaxPayloadChars);
}

std::vector<PatchesPayload> PayloadCollector::take() const {
    std::vector<PatchesPayload> out;
    out.reserve(payloads_.size());
    for (const auto& p : payloads_) {
        PatchesPayload copy{std::string(p.l), std::string(p.name), std::nullopt};
        if (p.val) copy.val.emplace(*p.val);
        out.push_back(std::move(copy));
    }
    return out;
}

void CheckMemoScratch::trim() {
    trim_vector(checks);
    trim_vector(payloads);
    trim_vector(pending);
    for (auto& p : patterns) trim_vector(p);
}

ParameterChecks::ParameterChecks(const CompiledRules& rules, std::span<const patterns::ResolvedPattern> resolved,
                                 const PatternMatcher* matcher, RequestItems& items, CheckMemoScratch& memo,
                                 regex::MatchBudget* budget)
    : rules_(rules), resolved_(resolved), matcher_(matcher), items_(items), memo_(memo), budget_(budget) {
    memo_.checks.assign(rules_.checks().size(), {});
    memo_.payloads.clear();
    memo_.patterns_ready = {};
}

bool ParameterChecks::eval(const CompiledLocation& location, PayloadCollector& payloads) {
    for (std::uint32_t number : location.checks) {
        if (run(number, payloads)) return true;
    }
    return false;
}

// A check's answer and payloads depend only on the request, so they are kept for its repeats.
// Pattern queries also depend on the budget: a check whose queries the budget cut short or that
// ran into the retry limit is not kept, and a kept one is not reused once the budget ran out.
bool ParameterChecks::run(std::uint32_t number, PayloadCollector& payloads) {
    const Check& check = rules_.checks()[number];
    auto& memo = memo_.checks[number];
    const bool regex = check.kind == CheckKind::Regex;
    if (memo.state != 0 && !(regex && budget_ != nullptr && budget_->ran_out())) {
        payloads.add_all(std::span<const PayloadView>(memo_.payloads).subspan(memo.first, memo.last - memo.first));
        return memo.state == 2;
    }
    const unsigned hits = budget_ ? budget_->limit_hits() : 0;
    const unsigned skipped = budget_ ? budget_->skipped() : 0;
    memo_.pending.clear();
    const bool hit = evaluate(check, memo_.pending);
    payloads.add_all(memo_.pending);
    if (!regex || budget_ == nullptr || (budget_->limit_hits() == hits && budget_->skipped() == skipped)) {
        memo.state = hit ? 2 : 1;
        memo.first = static_cast<std::uint32_t>(memo_.payloads.size());
        memo_.payloads.insert(memo_.payloads.end(), memo_.pending.begin(), memo_.pending.end());
        memo.last = static_cast<std::uint32_t>(memo_.payloads.size());
    }
    return hit;
}

// One check over the kinds in order; true at the first kind that holds.
bool ParameterChecks::evaluate(const Check& check, std::vector<PayloadView>& out) {
    for (ItemKind kind : kItemKinds) {
        // A kind without any list is not asked (an empty list still is).
        if (!check.asked[static_cast<std::size_t>(kind)]) continue;
        if (evaluate_kind(check, kind, out)) return true;
    }
    return false;
}

// Items in request order, entries in order: the first pair that fits adds the item's payload.
bool ParameterChecks::evaluate_kind(const Check& check, ItemKind kind, std::vector<PayloadView>& out) {
    const std::string_view location = location_name(kind);
    const auto k = static_cast<std::size_t>(kind);
    const auto& entries = check.entries[k];
    const auto items = items_.get(kind);
    // False when no item has a name that an entry names.
    const bool may_fit = check.any_name[k] || (check.name_bits[k] & items_.name_bits(kind)) != 0;
    if (!may_fit && check.kind != CheckKind::Absent) return false;
    switch (check.kind) {
        case CheckKind::Present:
            for (const auto& item : items) {
                for (const auto& e : entries) {
                    if (!name_fits(e, item)) continue;
                    out.push_back({location, item.name, first_chars(item.value, kMaxPayloadChars)});
                    return true;
                }
            }
            return false;
        case CheckKind::Absent:
            // No item has a listed name; then every name is reported, without a value.
            for (const auto& item : may_fit ? items : items.first(0)) {
                for (const auto& e : entries) {
                    if (name_fits(e, item)) return false;
                }
            }
            for (const auto& e : entries) out.push_back({location, first_chars(e.name, kMaxPayloadChars), std::nullopt});
            return true;
        case CheckKind::Equals:
        case CheckKind::Includes:
        case CheckKind::StartsWith:
            for (const auto& item : items) {
                for (const auto& e : entries) {
                    if (!name_fits(e, item) || !value_fits(check.kind, items_.lower_value(item), e.value)) continue;
                    out.push_back({location, item.name, first_chars(item.value, kMaxPayloadChars)});
                    return true;
                }
            }
            return false;
        case CheckKind::Regex: {
            if (matcher_ == nullptr) return false;
            for (std::size_t i = 0; i < items.size(); ++i) {
                const auto& item = items[i];
                for (const auto& e : entries) {
                    if (!name_fits(e, item)) continue;
                    const PatternHit hit = match(e.pattern, kind, i, item.value);
                    if (hit.kind == PatternHit::Kind::NoMatch) continue;
                    const std::string_view reported = hit.kind == PatternHit::Kind::MatchAt
                                                          ? payload_window(item.value, hit.start, hit.end)
                                                          : first_chars(item.value, kMaxPayloadChars);
                    out.push_back({location, item.name, reported});
                    return true;
                }
            }
            return false;
        }
    }
    return false;
}

// The pattern's answer for an item, asked of the matcher once per call. A repeat after the budget
// ran out is put to the matcher again, which refuses it as it would have refused a new query.
PatternHit ParameterChecks::match(std::uint32_t pattern, ItemKind kind, std::size_t item, std::string_view value) {
    const auto k = static_cast<std::size_t>(kind);
    const std::size_t count = resolved_.size();
    auto& memo = memo_.patterns[k];
    if (!memo_.patterns_ready[k]) {
        memo_.patterns_ready[k] = true;
        // A request with more items than the memo is meant for asks the matcher every time.
        const std::size_t size = items_.get(kind).size() * count;
        if (size <= kKeptMemoEntries) {
            memo.assign(size, {});
        } else {
            memo.clear();
        }
    }
    if (memo.empty()) return matcher_->matches(resolved_[pattern], value, budget_);
    auto& slot = memo[item * count + pattern];
    if (slot.known) {
        if (budget_ != nullptr && budget_->ran_out()) return matcher_->matches(resolved_[pattern], value, budget_);
        return slot.hit;
    }
    const unsigned hits = budget_ ? budget_->limit_hits() : 0;
    const unsigned skipped = budget_ ? budget_->skipped() : 0;
    const PatternHit hit = matcher_->matches(resolved_[pattern], value, budget_);
    if (budget_ == nullptr || (budget_->limit_hits() == hits && budget_->skipped() == skipped)) {
        slot.known = true;
        slot.hit = hit;
    }
    return hit;
}

}  // namespace zanthagent::features::patches::patches_feature
