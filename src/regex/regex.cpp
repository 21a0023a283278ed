#include "regex/regex.h"

#include <climits>
#include <mutex>

#include <oniguruma.h>

namespace zanthagent::regex {

namespace {

using agent::logging::Level;

constexpr std::string_view kTarget = "zanthagent::regex";

// IGNORECASE | MULTILINE ("." matches a line feed) | NEGATE_SINGLELINE: the engine adds the Java
// syntax's default SINGLELINE and then removes it again, so "^" and "$" anchor at every line.
constexpr OnigOptionType kCompileOptions =
    ONIG_OPTION_IGNORECASE | ONIG_OPTION_MULTILINE | ONIG_OPTION_NEGATE_SINGLELINE;

// Levels of nesting a pattern may have: 63 groups inside one another, or 127 quantifiers or
// classes. Compiling within it takes well under 200 KiB of stack.
constexpr unsigned kMaxPatternNesting = 128;

// The engine's global state is touched only under this lock: its set-up, compiling and freeing.
std::mutex& compile_mutex() {
    static std::mutex m;
    return m;
}

// Per-thread query state: the region of group positions and the match parameters with both retry
// limits. Made once per thread, so a query allocates nothing unless a pattern has more groups
// than any before it on this thread.
class Scratch {
public:
    Scratch() : region_(onig_region_new()), param_(onig_new_match_param()) {
        if (param_ != nullptr) {
            onig_initialize_match_param(param_);
            onig_set_retry_limit_in_match_of_match_param(param_, kRetryLimit);
            onig_set_retry_limit_in_search_of_match_param(param_, kRetryLimit);
        }
    }
    ~Scratch() {
        if (region_ != nullptr) onig_region_free(region_, 1);
        if (param_ != nullptr) onig_free_match_param(param_);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool ok() const { return region_ != nullptr && param_ != nullptr; }
    OnigRegion* region() const { return region_; }
    OnigMatchParam* param() const { return param_; }

private:
    OnigRegion* region_;
    OnigMatchParam* param_;
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

std::string engine_error_text(int code) {
    OnigUChar buf[ONIG_MAX_ERROR_MESSAGE_LEN];
    int n = onig_error_code_to_str(buf, code);
    std::string out = "Oniguruma error: ";
    if (n > 0) out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
    return out;
}

const OnigUChar* bytes_of(std::string_view text) {
    static const char empty[1] = {0};
    return reinterpret_cast<const OnigUChar*>(text.data() != nullptr ? text.data() : empty);
}

// Longest prefix of at most `max` bytes that does not end inside a UTF-8 sequence.
std::size_t cut_at_char_boundary(std::string_view text, std::size_t max) {
    if (text.size() <= max) return text.size();
    std::size_t cut = max;
    // Step back over continuation bytes (at most three) to the start of the split character.
    for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++i) --cut;
    return cut;
}

bool is_retry_limit(int code) {
    return code == ONIGERR_RETRY_LIMIT_IN_MATCH_OVER || code == ONIGERR_RETRY_LIMIT_IN_SEARCH_OVER;
}

// The scratch state for a query on `text`; null, after reporting why, when the query cannot run.
Scratch* query_scratch(const Regex& re, std::string_view text, std::string_view function) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        re.log_regex_error("text too long for the engine", text, function);
        return nullptr;
    }
    Scratch& s = scratch();
    if (!s.ok()) {
        re.log_regex_error(engine_error_text(ONIGERR_MEMORY), text, function);
        return nullptr;
    }
    return &s;
}

}  // namespace

struct Regex::Compiled {
    OnigRegex reg = nullptr;
    ~Compiled() {
        if (reg == nullptr) return;
        std::lock_guard lock(compile_mutex());
        onig_free(reg);
    }
};

std::optional<Regex> Regex::new_(std::string_view pattern) {
    Regex out;
    out.pattern_text_.assign(pattern.data(), pattern.size());
    auto compiled = std::make_shared<Compiled>();
    {
        std::lock_guard lock(compile_mutex());
        static const bool initialized = [] {
            OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
            // The engine compiles a pattern with a stack frame per level of nesting (groups count
            // two levels, quantifiers and classes one): policy patterns are kept within what a
            // host thread's stack holds. The limit is the engine's own (so it is the process's);
            // it is only ever lowered.
            if (onig_get_parse_depth_limit() > kMaxPatternNesting) onig_set_parse_depth_limit(kMaxPatternNesting);
            return onig_initialize(encodings, 1) == ONIG_NORMAL;
        }();
        if (!initialized) return std::nullopt;
        const OnigUChar* p = bytes_of(out.pattern_text_);
        OnigErrorInfo einfo{};
        int rc = onig_new(&compiled->reg, p, p + out.pattern_text_.size(), kCompileOptions, ONIG_ENCODING_UTF8,
                          ONIG_SYNTAX_JAVA, &einfo);
        if (rc != ONIG_NORMAL) {
            compiled->reg = nullptr;  // the engine frees what it built on failure
            return std::nullopt;
        }
    }
    out.compiled_ = std::move(compiled);
    return out;
}

std::optional<std::pair<std::size_t, std::size_t>> Regex::find(std::string_view text, MatchBudget* budget) const {
    if (!compiled_) return std::nullopt;
    if (budget != nullptr && !budget->admit()) return std::nullopt;
    Scratch* s = query_scratch(*this, text, "find");
    if (s == nullptr) return std::nullopt;
    const OnigUChar* begin = bytes_of(text);
    const OnigUChar* end = begin + text.size();
    int rc = onig_search_with_param(compiled_->reg, begin, end, begin, end, s->region(), ONIG_OPTION_NONE, s->param());
    if (rc >= 0) {
        const OnigRegion* r = s->region();
        return std::make_pair(static_cast<std::size_t>(r->beg[0]), static_cast<std::size_t>(r->end[0]));
    }
    if (rc == ONIG_MISMATCH) return std::nullopt;
    if (budget != nullptr && is_retry_limit(rc)) budget->note_limit_hit();
    log_regex_error(engine_error_text(rc), text, "find");
    return std::nullopt;
}

bool Regex::is_match(std::string_view text, MatchBudget* budget) const {
    if (!compiled_) return false;
    if (budget != nullptr && !budget->admit()) return false;
    Scratch* s = query_scratch(*this, text, "is_match");
    if (s == nullptr) return false;
    const OnigUChar* begin = bytes_of(text);
    // Only the length of the match is needed: no region.
    int rc = onig_match_with_param(compiled_->reg, begin, begin + text.size(), begin, nullptr, ONIG_OPTION_NONE,
                                   s->param());
    if (rc >= 0) return static_cast<std::size_t>(rc) == text.size();
    if (rc == ONIG_MISMATCH) return false;
    if (budget != nullptr && is_retry_limit(rc)) budget->note_limit_hit();
    log_regex_error(engine_error_text(rc), text, "is_match");
    return false;
}

std::optional<std::string> Regex::replace_all(std::string_view text, std::string_view replacement) const {
    if (!compiled_) return std::string(text);
    Scratch* s = query_scratch(*this, text, "replace_all");
    if (s == nullptr) return std::nullopt;
    const OnigUChar* begin = bytes_of(text);
    const OnigUChar* end = begin + text.size();
    std::string out;
    std::size_t pos = 0;     // where the next search starts
    std::size_t copied = 0;  // text before this offset is already in `out`
    while (pos <= text.size()) {
        int rc = onig_search_with_param(compiled_->reg, begin, end, begin + pos, end, s->region(), ONIG_OPTION_NONE,
                                        s->param());
        if (rc == ONIG_MISMATCH) break;
        if (rc < 0) {
            log_regex_error(engine_error_text(rc), text, "replace_all");
            return std::nullopt;
        }
        auto mbeg = static_cast<std::size_t>(s->region()->beg[0]);
        auto mend = static_cast<std::size_t>(s->region()->end[0]);
        out.append(text.substr(copied, mbeg - copied));
        out.append(replacement);
        copied = mend;
        pos = mend;
        if (mend == mbeg) {
            // Empty match: the next search starts after the character at this offset.
            if (pos == text.size()) break;
            ++pos;
            while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
        }
    }
    out.append(text.substr(copied));
    return out;
}

void Regex::log_regex_error(std::string_view error, std::string_view target, std::string_view function) const {
    // Without a holder's logger the report has nowhere to go: the library installs no process-wide
    // default output.
    if (!logger_ || !logger_->enabled(Level::Debug)) return;
    std::size_t cut = cut_at_char_boundary(target, kMaxReportedTarget);
    std::string line;
    line.reserve(96 + error.size() + pattern_text_.size() + cut);
    line += "Error calling Regex.";
    line += function;
    line += "(): ";
    line += error;
    line += ".  Original regex: '";
    line += pattern_text_;
    line += "'.  Target string: '";
    line += target.substr(0, cut);
    if (cut < target.size()) line += "...";
    line += "'";
    logger_->log(Level::Debug, kTarget, line);
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
            case '#': case '$': case '&': case '(': case ')': case '*': case '+': case '-': case '.':
            case '?': case '[': case '\\': case ']': case '^': case '{': case '|': case '}': case '~':
                out += '\\';
                break;
            default: break;
        }
        out += c;
    }
    return out;
}

}  // namespace zanthagent::regex
