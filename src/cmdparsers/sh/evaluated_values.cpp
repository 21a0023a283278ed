// What bash runs as it evaluates again the values the line gives: the subscripts of arithmetic
// values, prompts.
#include "cmdparsers/sh/evaluated_values.h"

#include <cstdint>
#include <vector>

#include "cmdparsers/sh/scanner.h"
#include "cmdparsers/sh/subscripts.h"
#include "cmdparsers/sh/values.h"
#include "cmdparsers/sh/variables.h"

namespace zanthagent::cmdparsers::sh::expand {
namespace {

using scan::is_name_char;

// Keys of what Evaluated remembers.
constexpr char kArithmeticName = 'a';
constexpr char kPromptName = 'p';
constexpr char kReference = 'r';
constexpr char kExpandedReference = 'R';
constexpr char kIndirectName = 'i';

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether expanding `text` runs something or reads further values: a command substitution, an
// arithmetic expansion, a parameter expansion (whose subscript or offsets are evaluated in turn).
bool runs_when_expanded(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '`') return true;
        if (text[i] == '$' && i + 1 < text.size() && (text[i + 1] == '(' || text[i + 1] == '{' || text[i + 1] == '[')) {
            return true;
        }
    }
    return false;
}

// The end of the name that begins at `i` of `text`.
std::uint32_t name_end(std::string_view text, std::uint32_t i) {
    while (i < text.size() && is_name_char(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

// The end of the number that begins at `i`: digits, a base's "#" and the letters of its digits.
std::uint32_t number_end(std::string_view text, std::uint32_t i) {
    while (i < text.size() && (is_name_char(static_cast<unsigned char>(text[i])) || text[i] == '#' || text[i] == '@')) {
        ++i;
    }
    return i;
}

// The end of the reference whose "$" is at `i` ("$NAME", "${…}", "$1", "$@").
std::uint32_t reference_end(std::string_view text, std::uint32_t i) {
    if (text[i + 1] == '{') return scan::part_end(text, i);
    if (is_name_char(static_cast<unsigned char>(text[i + 1]), true)) return name_end(text, i + 1);
    return i + 2;
}

// Whether a name that ends at `end` of an expression is assigned there ("n = 1", not "n == 1"): its
// own value is not evaluated.
bool assigned_at(std::string_view text, std::uint32_t end) {
    while (end < text.size() && scan::is_blank(static_cast<unsigned char>(text[end]))) ++end;
    return end < text.size() && text[end] == '=' && (end + 1 == text.size() || text[end + 1] != '=');
}

// `text` with its letters made upper case, or lower case.
std::string with_case(std::string text, bool upper) {
    for (auto& c : text) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Whether a reference is to positional parameters or $0, whose values depend on where it stands.
bool positional(std::string_view reference) {
    const auto at = reference.size() > 2 && reference[1] == '{' ? 2 : 1;
    const char c = reference.size() > static_cast<std::size_t>(at) ? reference[at] : '\0';
    return is_digit(c) || c == '@' || c == '*';
}

class Evaluator {
public:
    Evaluator(Variables& variables, bool positional_set, BuiltinRuns& runs)
        : variables_(variables), positional_set_(positional_set), runs_(runs) {
        // The texts read from the words already (a subscript written in them) are not added again.
        for (const auto& text : runs.texts) {
            if (text.built && !text.is_alias) {
                bodies_.emplace(std::string_view(runs.buffer).substr(text.value.begin, text.value.end - text.value.begin));
            }
        }
    }

    void evaluate(std::string_view word, Evaluation how, TextSpan source) {
        source_ = source;
        switch (how) {
            case Evaluation::kArithmetic: written(word); break;
            case Evaluation::kSubscript: {
                const auto open = word.find('[');
                if (open == std::string_view::npos) {
                    written(word);
                } else if (!variables_.associative(word.substr(0, open))) {
                    written(word.substr(open + 1));
                }
                break;
            }
            case Evaluation::kExpandedArithmetic: expanded(word, false); break;
            case Evaluation::kInteger: expanded(word, true); break;
            case Evaluation::kDeclaration: {
                std::string buffer;
                const auto meaning = scan::unquote(word, buffer).value;
                const auto assignment = subscripts::of_assignment(meaning);
                if (assignment && assignment->subscript && !variables_.associative(meaning.substr(0, name_end(meaning, 0)))) {
                    written(*assignment->subscript, true);
                }
                break;
            }
            case Evaluation::kExpansion: expansion(word); break;
            case Evaluation::kExpansionInArithmetic:
                expansion(word);
                reference(word);
                break;
            case Evaluation::kTrace: prompt("PS4"); break;
            case Evaluation::kNone: break;
        }
        // What the evaluation met, each evaluated in turn: no reading recurses.
        while (!names_.empty() || !texts_.empty()) {
            if (!texts_.empty()) {
                const std::string text = std::move(texts_.back());
                texts_.pop_back();
                value(text);
                continue;
            }
            const std::string name = std::move(names_.back());
            names_.pop_back();
            values_of(name, kArithmeticName);
        }
    }

private:
    // Arithmetic as written, which the shell expands before evaluating it: each name's value is
    // evaluated, and each reference's. Substitutions in it run where it stands, read there.
    // `twice`: the evaluation expands its subscripts again (let's words), so that a value expanded
    // in a subscript runs the substitutions it holds.
    void written(std::string_view w, bool twice = false) {
        if (!charge(w.size())) return;
        const auto n = static_cast<std::uint32_t>(w.size());
        std::uint32_t depth = 0;  // brackets open
        for (std::uint32_t i = 0; i < n;) {
            const char c = w[i];
            if (c == '\\') {
                i += 2;
            } else if (c == '\'' || c == '`') {
                i = scan::part_end(w, i);
            } else if (c == '[' || c == ']') {
                depth = c == '[' ? depth + 1 : depth - (depth > 0);
                ++i;
            } else if (c == '$') {
                if (i + 1 < n && w[i + 1] == '(') {
                    i = scan::part_end(w, i);
                } else if (scan::expands(w, i) && w[i + 1] != '[') {
                    const auto end = reference_end(w, i);
                    reference(w.substr(i, end - i), twice && depth > 0);
                    i = end;
                } else {
                    ++i;
                }
            } else if (is_name_char(static_cast<unsigned char>(c), true)) {
                auto end = name_end(w, i);
                if (!assigned_at(w, end)) name(w.substr(i, end - i));
                // An associative array's subscript is a key: expanded, never evaluated.
                if (end < n && w[end] == '[' && variables_.associative(w.substr(i, end - i))) {
                    const auto close = subscripts::closing_bracket(w, end);
                    end = close ? *close + 1 : n;
                }
                i = end;
            } else if (is_digit(c)) {
                i = number_end(w, i);
            } else {
                ++i;
            }
        }
    }


    // A word the shell expands, whose meaning is evaluated, its subscripts expanded again; an
    // integer's declaration ("n=…") gives the name's other values to evaluate too. (Substitutions
    // written in the word run where it stands, or as a subscript of the word's, read there.)
    void expanded(std::string_view word, bool declared) {
        std::string buffer;
        const auto meaning = scan::unquote(word, buffer).value;
        if (declared) name(meaning.substr(0, name_end(meaning, 0)));
        written(meaning, true);
    }

    // A value's text, evaluated: its names are evaluated in turn, and its subscripts expanded,
    // running their substitutions (read in a body of each outermost one), then evaluated. Anything
    // else the shell would expand is only an error here.
    void value(std::string_view e) {
        if (!charge(e.size())) return;
        const auto n = static_cast<std::uint32_t>(e.size());
        std::uint32_t depth = 0;  // the brackets of subscripts open
        for (std::uint32_t i = 0; i < n;) {
            const char c = e[i];
            if (depth == 0) {
                if (is_name_char(static_cast<unsigned char>(c), true)) {
                    const auto end = name_end(e, i);
                    if (end < n && e[end] == '[') {
                        const auto close = subscripts::closing_bracket(e, end);
                        const auto subscript = e.substr(end + 1, (close ? *close : n) - end - 1);
                        if (runs_when_expanded(subscript)) body(subscript);
                        name(e.substr(i, end - i));
                        if (variables_.associative(e.substr(i, end - i))) {
                            i = close ? *close + 1 : n;
                            continue;
                        }
                        depth = 1;
                        i = end + 1;
                        continue;
                    }
                    if (!assigned_at(e, end)) name(e.substr(i, end - i));
                    i = end;
                } else if (is_digit(c)) {
                    i = number_end(e, i);
                } else if (c == '$' && scan::expands(e, i) && e[i + 1] != '(' && e[i + 1] != '{') {
                    i = reference_end(e, i);
                } else if (c == '$' || c == '`' || c == '\'' || c == '"') {
                    i = scan::part_end(e, i);
                } else {
                    ++i;
                }
                continue;
            }
            if (c == '[') {
                ++depth;
                ++i;
            } else if (c == ']') {
                --depth;
                ++i;
            } else if (c == '\\') {
                i += 2;
            } else if (c == '\'' || c == '`' || (c == '$' && i + 1 < n && e[i + 1] == '(')) {
                i = scan::part_end(e, i);
            } else if (c == '$' && scan::expands(e, i) && e[i + 1] != '[') {
                const auto end = reference_end(e, i);
                reference(e.substr(i, end - i));
                i = end;
            } else if (is_name_char(static_cast<unsigned char>(c), true)) {
                const auto end = name_end(e, i);
                name(e.substr(i, end - i));
                i = end;
            } else if (is_digit(c)) {
                i = number_end(e, i);
            } else {
                ++i;
            }
        }
    }

    // A reference the shell expands in arithmetic: its value is evaluated. One to a name alone
    // ("$X", "${X}", "${X[k]}") is the name's values (every element's); another is read with the
    // values, once for the line, or where it stands when positional parameters are its.
    // `expanded_again`: in a subscript that the evaluation expands once more, where the value's
    // substitutions run.
    void reference(std::string_view ref, bool expanded_again = false) {
        std::string_view inside = ref.substr(1);
        if (inside.starts_with('{')) {
            if (!inside.ends_with('}')) return;
            inside = inside.substr(1, inside.size() - 2);
        }
        const auto end = inside.empty() || is_digit(inside[0]) ? 0 : name_end(inside, 0);
        if (end > 0 && !expanded_again) {
            const auto rest = inside.substr(end);
            const auto close = rest.starts_with('[') ? subscripts::closing_bracket(rest, 0) : std::nullopt;
            if (rest.empty() || (close && *close + 1 == rest.size())) {
                name(inside.substr(0, end));
                return;
            }
        }
        const char key = expanded_again ? kExpandedReference : kReference;
        if (!(positional(ref) ? seen_here_.insert(key + std::string(ref)).second
                              : variables_.evaluated().first(key, ref))) {
            return;
        }
        std::vector<std::string> texts;
        if (!value_texts(ref, variables_, positional_set_, texts)) {
            if (variables_.value_budget() == 0) lost();
            if (end > 0) name(inside.substr(0, end));
            return;
        }
        for (auto& text : texts) {
            if (text == kAny) {
                lost();
                continue;
            }
            if (expanded_again && runs_when_expanded(text)) body(text);
            texts_.push_back(std::move(text));
        }
    }

    // A name met in arithmetic: its values are evaluated, once for the line.
    void name(std::string_view name) {
        if (name.empty() || !variables_.evaluated().first(kArithmeticName, name)) return;
        names_.emplace_back(name);
    }

    // Each value the line gives `name`, read `as`: an expression (kArithmeticName), a prompt, whose
    // substitutions run (kPromptName), or the parameter an indirection expands (kIndirectName),
    // whose subscript is expanded and evaluated.
    void values_of(std::string_view name, char as) {
        const auto* values = variables_.values_of(name);
        if (!values) return;
        std::vector<std::string> texts;
        for (const auto& value : *values) {
            if (is_any(value)) {
                lost();
                continue;
            }
            // The name alone is an array's first element: the others are not read.
            if (value.items.empty()) continue;
            {
                const auto& item = value.items.front();
                if (item == kUnset) continue;
                if (item == kAny) {
                    lost();
                    continue;
                }
                if (!value_texts(item, variables_, positional_set_, texts)) {
                    if (variables_.value_budget() == 0) lost();
                    continue;
                }
                // "declare -l" or "-u": each value as given, or changed (flow-insensitive).
                const auto given = texts.size();
                for (const char attribute : variables_.case_attributes(name)) {
                    for (std::size_t k = 0; k < given; ++k) texts.push_back(with_case(texts[k], attribute == 'u'));
                }
                for (auto& text : texts) {
                    if (text == kAny) {
                        lost();
                    } else if (as == kPromptName) {
                        if (runs_when_expanded(text)) body(text);
                    } else if (as == kIndirectName) {
                        const auto end = name_end(text, 0);
                        if (end == 0 || end >= text.size() || text[end] != '[') continue;
                        const auto close = subscripts::closing_bracket(text, end);
                        const auto subscript = std::string_view(text).substr(end + 1, (close ? *close : text.size()) - end - 1);
                        if (runs_when_expanded(subscript)) body(subscript);
                        texts_.emplace_back(subscript);
                    } else {
                        texts_.push_back(std::move(text));
                    }
                }
            }
        }
    }

    // The values of a name (or of a positional parameter) expanded as a prompt.
    void prompt(std::string_view name) {
        if (name.empty()) return;
        if (!is_digit(name[0]) && name != "@" && name != "*") {
            if (variables_.evaluated().first(kPromptName, name)) values_of(name, kPromptName);
            return;
        }
        std::vector<std::string> texts;
        if (!value_texts("${" + std::string(name) + "}", variables_, positional_set_, texts)) {
            if (variables_.value_budget() == 0) lost();
            return;
        }
        for (const auto& text : texts) {
            if (text == kAny) {
                lost();
            } else if (runs_when_expanded(text)) {
                body(text);
            }
        }
    }

    // A parameter expansion "${…}": a subscript and the offsets of a substring are arithmetic as
    // written; "@P" expands the value as a prompt.
    void expansion(std::string_view w) {
        if (w.size() < 3 || !w.starts_with("${") || !w.ends_with('}')) return;
        auto body = w.substr(2, w.size() - 3);
        const bool indirect = body.size() > 1 && body[0] == '!';
        if (body.size() > 1 && (body[0] == '#' || body[0] == '!')) body.remove_prefix(1);
        // "${!NAME}": the value names the parameter expanded, whose subscript is evaluated.
        if (indirect && is_name_char(static_cast<unsigned char>(body[0]), true)) {
            const auto end = name_end(body, 0);
            const auto rest = body.substr(end);
            if ((rest.empty() || std::string_view(":@#%/,^").find(rest[0]) != std::string_view::npos) &&
                variables_.evaluated().first(kIndirectName, body.substr(0, end))) {
                values_of(body.substr(0, end), kIndirectName);
            }
        }
        std::uint32_t k = 0;
        if (!body.empty() && is_digit(body[0])) {
            while (k < body.size() && is_digit(body[k])) ++k;
        } else if (!body.empty() && is_name_char(static_cast<unsigned char>(body[0]), true)) {
            k = name_end(body, 0);
        } else if (!body.empty()) {
            k = 1;
        }
        const auto parameter = body.substr(0, k);
        auto rest = body.substr(k);
        if (rest.starts_with('[')) {
            const auto close = subscripts::closing_bracket(rest, 0);
            const auto subscript = rest.substr(1, (close ? *close : rest.size()) - 1);
            if (subscript != "@" && subscript != "*" && !variables_.associative(parameter)) written(subscript);
            rest = close ? rest.substr(*close + 1) : std::string_view();
        }
        if (rest.starts_with(':') && (rest.size() == 1 || std::string_view("-=+?").find(rest[1]) == std::string_view::npos)) {
            written(rest.substr(1));
        } else if (rest == "@P") {
            prompt(parameter);
        }
    }

    // A text whose reading runs the substitutions of `expanded`, expanded as a subscript or a
    // prompt is: a here-document's body. Each text once.
    void body(std::string_view expanded) {
        std::string text;
        subscripts::append_body(expanded, text);
        if (!charge(text.size()) || !bodies_.insert(text).second) return;
        add(text);
    }

    // What a bound left out may run any program.
    void lost() {
        if (lost_) return;
        lost_ = true;
        add("*");
    }

    void add(std::string_view text) {
        BuiltinRuns::Text out;
        out.source = source_;
        out.built = true;
        const auto begin = static_cast<std::uint32_t>(runs_.buffer.size());
        runs_.buffer.append(text);
        out.value = {begin, static_cast<std::uint32_t>(runs_.buffer.size())};
        runs_.texts.push_back(out);
    }

    // Work taken from what the line may spend on values; past it, what is left out is any text.
    bool charge(std::size_t n) {
        auto& budget = variables_.value_budget();
        if (n > budget) {
            budget = 0;
            lost();
            return false;
        }
        budget -= n;
        return true;
    }

    Variables& variables_;
    bool positional_set_;
    BuiltinRuns& runs_;
    TextSpan source_;
    std::vector<std::string> names_;  // names whose values are still to evaluate
    std::vector<std::string> texts_;  // values' texts still to evaluate
    std::unordered_set<std::string> bodies_;
    std::unordered_set<std::string> seen_here_;  // references to positional parameters read here
    bool lost_ = false;
};

}  // namespace

void evaluated_runs(std::string_view text, Variables& variables, bool positional_set, BuiltinRuns& runs) {
    Evaluator evaluator(variables, positional_set, runs);
    for (const auto& [word, how] : runs.evaluated) {
        evaluator.evaluate(text.substr(word.begin, word.end - word.begin), how, word);
    }
}

}  // namespace zanthagent::cmdparsers::sh::expand
