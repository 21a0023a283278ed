// Readers of single policy values used where a plain text field is not enough: a string kept in
// Unicode lower case (request data is compared lower-cased), and a string compiled into a regular
// expression while the policy is read (so a bad pattern fails its policy, not each request).
//
//   json::required<policies::StringValueVisitor>("name", &NameValueMatch::name)
//   json::optional<policies::RegexVisitor>("regex", &ExcludePath::regex)
#pragma once

#include <string>
#include <string_view>

#include "json/record.h"
#include "regex/regex.h"
#include "util/result.h"
#include "util/str.h"

namespace zanthagent::policies {

// The message of a pattern that does not compile.
inline std::string regex_failure_message(std::string_view pattern) {
    return "failed to create regex from: " + std::string(pattern);
}

struct StringValueVisitor {
    static constexpr std::string_view expected = "a string value";
    template <class R>
    static bool read(R& r, std::string& out) {
        std::string_view v;
        if (!r.read_str(v, expected)) return false;
        out = util::str::to_lower_unicode(v);
        return true;
    }
    static void write(json::Writer& w, const std::string& v) { w.string(v); }
};

struct RegexVisitor {
    static constexpr std::string_view expected = "a string value";

    static Result<zanthagent::regex::Regex, std::string> visit_string(std::string_view text) {
        auto compiled = zanthagent::regex::Regex::new_(text);
        if (!compiled) return Err{regex_failure_message(text)};
        return std::move(*compiled);
    }

    template <class R>
    static bool read(R& r, zanthagent::regex::Regex& out) {
        std::string_view v;
        if (!r.read_str(v, expected)) return false;
        auto compiled = visit_string(v);
        if (!compiled) return r.fail(std::move(compiled).error());
        out = std::move(compiled).value();
        return true;
    }
    static void write(json::Writer& w, const zanthagent::regex::Regex& v) { w.string(v.pattern_text()); }
};

}  // namespace zanthagent::policies
