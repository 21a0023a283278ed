// The builtins that evaluate what they are given: the subscripts of the names they assign or
// test, arithmetic, integers' values, and xtrace, which has the shell expand PS4.
#include <string>

#include "cmdparsers/sh/builtin_reader.h"
#include "cmdparsers/sh/subscripts.h"

namespace zanthagent::cmdparsers::sh::builtins {

void Reader::read_subscripts(std::string_view builtin, std::size_t k) {
    const auto operands = [&](std::size_t first, auto&& each) {
        for (std::size_t i = first; i < words().size(); ++i) each(i);
    };
    switch (builtin[0]) {
        case 'l':
            if (builtin == "let") {
                operands(k, [&](std::size_t i) { arithmetic(i, Evaluation::kExpandedArithmetic); });
            } else {
                declared(k);
            }
            return;
        case 'd':
        case 't':
            if (builtin == "test") {
                tested(k, words().size(), false);
            } else {
                declared(k);
            }
            return;
        case '[':
            // "[" reads nothing unless its last word is "]".
            if (k < words().size() && meaning(words().size() - 1) == std::string_view("]")) {
                tested(k, words().size() - 1, false);
            }
            return;
        case 'p':
            // printf -v NAME FORMAT...: the last -v names the variable; a format must follow.
            named_by_option(k, "", "v", true);
            return;
        case 'r': {
            // read's names; with -a only an array's, which takes no subscript.
            bool array = false;
            const auto operand = options(k, "ers", "adinNptu", [&](char l, std::string_view, std::size_t) {
                array |= l == 'a';
            });
            if (operand && !array) operands(*operand, [&](std::size_t i) { name(i); });
            return;
        }
        case 'u': {
            // unset's names: of functions (-f) or of references (-n) take no subscript.
            const auto operand = options(k, "fnv", "");
            for (std::size_t i = k; operand && i < *operand; ++i) {
                const auto m = meaning(i);
                if (m && *m != "--" && m->find_first_of("fn") != std::string_view::npos) return;
            }
            if (operand) operands(*operand, [&](std::size_t i) { name(i); });
            return;
        }
        case 'w':
            // wait -p NAME: the last one names the variable.
            named_by_option(k, "fn", "p", false);
            return;
        default: return;
    }
}

void Reader::trace(std::size_t k) {
    for (; k < words().size(); ++k) {
        const auto m = meaning(k);
        if (!m || m->size() < 2 || *m == "--" || ((*m)[0] != '-' && (*m)[0] != '+')) return;
        const bool named = m->find('o', 1) != std::string_view::npos;
        bool on = (*m)[0] == '-' && m->find('x', 1) != std::string_view::npos;
        if (named && k + 1 < words().size()) {
            ++k;
            on |= (*m)[0] == '-' && meaning(k) == std::string_view("xtrace");
        }
        if (on) {
            out_.evaluated.push_back({words()[k], Evaluation::kTrace});
            return;
        }
    }
}

void Reader::declared(std::size_t k) {
    bool integer = false;
    bool arrays = false;
    bool keyed = false;  // -A: subscripts are keys, not arithmetic
    std::size_t i = k;
    for (; i < words().size(); ++i) {
        const auto m = meaning(i);
        if (!m || m->size() < 2 || ((*m)[0] != '-' && (*m)[0] != '+')) break;
        if (*m == "--") {
            ++i;
            break;
        }
        for (const char c : m->substr(1)) {
            if (std::string_view("aAfFgiIlnprtux").find(c) == std::string_view::npos) return;
            if ((*m)[0] == '-' && (c == 'f' || c == 'F' || c == 'n' || c == 'p')) return;
            if (c == 'i') integer = (*m)[0] == '-';
            arrays |= (*m)[0] == '-' && (c == 'a' || c == 'A');
            keyed |= (*m)[0] == '-' && c == 'A';
        }
    }
    for (; i < words().size(); ++i) {
        // An integer's values are evaluated, this word's and every other the line gives it; an
        // indexed array's subscript is arithmetic.
        if (integer) {
            out_.evaluated.push_back({words()[i], Evaluation::kInteger});
        } else if (!keyed && word_at(i).find('[') != std::string_view::npos) {
            out_.evaluated.push_back({words()[i], Evaluation::kDeclaration});
        }
        if (!has_quote(word_at(i))) continue;
        const auto assignment = subscripts::of_assignment(as_written(i));
        if (!assignment) continue;
        const auto value = assignment->value;
        const bool words_value = arrays && value.size() > 1 && value.front() == '(' && value.back() == ')';
        const auto arithmetic = integer && !words_value ? subscripts::of_arithmetic(value) : std::nullopt;
        if (assignment->subscript && has_substitution(*assignment->subscript)) {
            add_subscript(*assignment->subscript, i);
        }
        if (arithmetic && has_substitution(*arithmetic)) add_subscript(*arithmetic, i);
        if (words_value && has_substitution(value)) add_text({"_=", value}, i, i);
    }
}

void Reader::tested(std::size_t k, std::size_t end, bool arithmetic_operators) {
    for (std::size_t i = k; i < end; ++i) {
        const auto m = meaning(i);
        if (!m) continue;
        if (*m == "-v" && i + 1 < end) {
            name(i + 1);
        } else if (arithmetic_operators && subscripts::arithmetic_operator(*m)) {
            if (i > k) arithmetic(i - 1, Evaluation::kArithmetic);
            if (i + 1 < end) arithmetic(i + 1, Evaluation::kArithmetic);
        }
    }
}

void Reader::name(std::size_t k) {
    if (has_quote(word_at(k))) add_name(as_written(k), k);
}

void Reader::arithmetic(std::size_t k, Evaluation how) {
    out_.evaluated.push_back({words()[k], how});
    if (!has_quote(word_at(k))) return;
    const auto stretch = subscripts::of_arithmetic(as_written(k));
    if (stretch && has_substitution(*stretch)) add_subscript(*stretch, k);
}

void Reader::named_by_option(std::size_t k, std::string_view flags, std::string_view valued, bool operand_follows) {
    std::string name;
    std::optional<std::size_t> word;
    const auto operand = options(k, flags, valued, [&](char, std::string_view value, std::size_t w) {
        name.assign(value);
        word = w;
    });
    if (operand && word && (!operand_follows || *operand < words().size())) add_name(name, *word);
}

void Reader::add_name(std::string_view value, std::size_t k) {
    if (!has_quote(word_at(k))) return;
    const auto subscript = subscripts::of_name(value);
    if (subscript && has_substitution(*subscript)) {
        add_subscript(*subscript, k);
    } else if (const auto open = value.find('['); !subscript && open != std::string_view::npos) {
        // A subscript whose end this reader cannot find, a double quote in its substitution
        // left open: bash takes double quotes out of the subscript it evaluates
        // ("a[$(id\")]" runs id). The rest of the word so read, without a last "]".
        std::string_view rest = value.substr(open + 1);
        if (rest.ends_with(']')) rest.remove_suffix(1);
        if (rest.find('"') == std::string_view::npos) return;
        std::string unquoted;
        for (const char c : rest) {
            if (c != '"') unquoted += c;
        }
        if (has_substitution(unquoted)) add_subscript(unquoted, k);
    }
}

void Reader::add_subscript(std::string_view subscript, std::size_t k) {
    BuiltinRuns::Text text;
    text.source = words()[k];
    text.built = true;
    const auto begin = static_cast<std::uint32_t>(out_.buffer.size());
    subscripts::append_body(subscript, out_.buffer);
    text.value = {begin, static_cast<std::uint32_t>(out_.buffer.size())};
    out_.texts.push_back(text);
}

}  // namespace zanthagent::cmdparsers::sh::builtins
