// The "regex" policy: the table of named patterns that the application firewall's pattern matcher
// applies to request values. Every pattern is compiled while the policy is read; one that does not
// compile fails the whole policy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.h"
#include "policies/value_readers.h"
#include "regex/regex.h"

namespace zanthagent::policies::regex {

// A pattern text with its compiled form; the text is the compiled Regex's pattern_text.
struct PatternRegex {
    zanthagent::regex::Regex regex;

    const std::string& text() const { return regex.pattern_text(); }
};

struct RegexPattern {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> sensor;
    std::optional<std::vector<std::string>> tags;
    PatternRegex pattern;
    // When the whole value matches it, the value is harmless.
    std::optional<PatternRegex> safe_pattern;
};

struct Regexes {
    std::uint64_t version = 0;
    std::vector<RegexPattern> patterns;
};

struct RegexPolicy {
    std::string policy_id;
    std::uint64_t version = 0;
    Regexes data;
};

}  // namespace zanthagent::policies::regex

template <>
struct zanthagent::json::Decode<zanthagent::policies::regex::PatternRegex> {
    static constexpr std::string_view expected = "a valid regex string";
    template <class R>
    static bool read(R& r, zanthagent::policies::regex::PatternRegex& out) {
        std::string_view v;
        if (!r.read_str(v, expected)) return false;
        auto compiled = zanthagent::policies::RegexVisitor::visit_string(v);
        if (!compiled) return r.fail(std::move(compiled).error());
        out.regex = std::move(compiled).value();
        return true;
    }
    static void write(Writer& w, const zanthagent::policies::regex::PatternRegex& v) { w.string(v.text()); }
};

template <>
struct zanthagent::json::Record<zanthagent::policies::regex::RegexPattern> {
    using P = zanthagent::policies::regex::RegexPattern;
    static constexpr std::string_view name = "RegexPattern";
    static constexpr auto fields =
        std::make_tuple(required("id", &P::id), optional("title", &P::title), optional("sensor", &P::sensor),
                        optional("tags", &P::tags), required("pattern", &P::pattern),
                        optional("safe_pattern", &P::safe_pattern));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::regex::Regexes> {
    using P = zanthagent::policies::regex::Regexes;
    static constexpr std::string_view name = "Regexes";
    static constexpr auto fields = std::make_tuple(required("version", &P::version), required("patterns", &P::patterns));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::regex::RegexPolicy> {
    using P = zanthagent::policies::regex::RegexPolicy;
    static constexpr std::string_view name = "RegexPolicy";
    static constexpr auto fields = std::make_tuple(required("policy_id", &P::policy_id),
                                                   required("version", &P::version), required("data", &P::data));
};
