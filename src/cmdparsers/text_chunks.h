// A shell text cut into the chunks that the command grammar reads, for shells with compound forms
// (groups, subshells, conditionals, loops, substitutions, here-documents): each chunk a stretch of
// plain commands, in the order a shell starts them, with the substitutions it holds. Those are
// read on their own; the chunk is read with each of them replaced by a token, so that no byte of
// a substitution is read again as part of the command that holds it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zanthagent::cmdparsers {

// A stretch of a text, end exclusive.
struct TextSpan {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

// How bash evaluates again the values a text refers to, once it has expanded them: as arithmetic,
// whose subscripts' substitutions run and whose names are evaluated in turn, or as a prompt, whose
// substitutions run.
enum class Evaluation : std::uint8_t {
    kNone,
    // Arithmetic as written, which the shell expands once before it evaluates it ("((…))",
    // "$((…))", a subscript, an operand of "[[ A -eq B ]]").
    kArithmetic,
    // An element an assignment writes, its name and subscript ("a[i" of "a[i]=…"): the subscript is
    // arithmetic as written where the array is indexed, a key bash only expands where it is
    // associative.
    kSubscript,
    // A word the shell expands, whose meaning is then evaluated as arithmetic, its subscripts
    // expanded once more (let's words).
    kExpandedArithmetic,
    // A word of a builtin that gives a name the integer attribute ("declare -i n=…"): the word as
    // let's, and every value the name is given.
    kInteger,
    // Another word of such a builtin: the subscript of the name it assigns ("a[i]=…"), as let's.
    kDeclaration,
    // A parameter expansion "${…}": its subscript and offsets as arithmetic, and with "@P" the value
    // as a prompt.
    kExpansion,
    // One inside arithmetic (or inside a subscript): as kExpansion, and its value evaluated too.
    kExpansionInArithmetic,
    // xtrace turned on ("set -x"): PS4's values, as prompts.
    kTrace,
};

struct TextChunk {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    // Its substitutions: entries [first_part, first_part + part_count) of the reading's parts.
    std::uint32_t first_part = 0;
    std::uint32_t part_count = 0;
    // A text of its own (a backquoted command) that is read from its start, forms and all, after
    // its escapes are removed.
    bool own_text = false;
    // An own text that means what it says, escapes and all (a here-document whose word is quoted).
    bool literal = false;
    // An own text that is the body of a here-document a shell reads as its script.
    bool script = false;
    // A script that runs in the shell that gives it ("source" or "." reads it).
    bool same_shell = false;
    // A script whose lines lose their leading tabs before the shell reads it ("<<-").
    bool tabs = false;
    // A script that is the word of a here-string ("<<< word"), to be expanded first.
    bool here_string = false;
    // The words of a test command ("[[ … ]]"), which run nothing but the substitutions of the
    // subscripts bash evaluates in them; read for those alone.
    bool test = false;
    // Arithmetic or a parameter expansion whose values bash evaluates again: read for what that
    // runs alone.
    Evaluation evaluated = Evaluation::kNone;
    // A script's: the word that names the shell reading it, as written.
    TextSpan shell;
    // The name of the function whose body it lies in (the innermost; empty when none), where
    // positional parameters are the function's arguments.
    TextSpan function;
    // Where the standard output of its commands goes when they send it nowhere else themselves:
    // where the text's own goes (kTextOutput); into a command substitution, or a script's shell,
    // which no reader follows (kNoOutput); or to a place of the text: the command that the output
    // of a compound form holding the chunk is piped into, or the "<(" of the process substitution
    // whose file the chunk's commands fill.
    static constexpr std::uint32_t kTextOutput = UINT32_MAX;
    static constexpr std::uint32_t kNoOutput = UINT32_MAX - 1;
    std::uint32_t output = kTextOutput;
};

// What printing commands print into the pipes and files of a line, by where each leads (the
// command a compound form's output is piped into, the "<(" of a process substitution): the texts
// of those commands, joined into a list.
using PrintedInto = std::unordered_map<const char*, std::string*>;

struct TextChunks {
    std::vector<TextChunk> chunks;
    std::vector<TextSpan> parts;
    void clear() {
        chunks.clear();
        parts.clear();
    }
};

// A substitution already read, standing for it in the text of the command that holds it:
// "$(" U+0001, the walk's key, a number and ")". Every reader of shell text takes it for what it
// is, a command substitution whose output only running the line would tell; the reader of compound
// forms takes it for text of a word, which opens no form. The key is drawn afresh for each walk,
// so that no line, nor any text a line makes a shell print, spells a token of its own: such text
// is read as the substitution it is. The key and the number are written in digits of their own,
// the control characters U+0010 to U+001F, which mean nothing to a shell: where a token stands in
// quotes and its bytes are read as text (a script whose substitutions the calling shell ran), no
// reader takes them for an option's letters, a name, an operator or a descriptor's number, and a
// token reads the same whatever the key.
class SubstitutionTokens {
public:
    static constexpr char kMark = '\x01';

    SubstitutionTokens() : key_(next_key()) {}

    // The length of the token that begins at `at` of `text` (its number in `id`), else 0.
    std::uint32_t at(std::string_view text, std::size_t at, std::uint32_t* id = nullptr) const {
        constexpr std::size_t kPrefix = 3 + kKeyDigits;
        if (at + kPrefix + 2 > text.size() || text[at] != '$' || text[at + 1] != '(' || text[at + 2] != kMark) return 0;
        for (std::size_t k = 0; k < kKeyDigits; ++k) {
            if (text[at + 3 + k] != digit((key_ >> (4 * k)) & 15)) return 0;
        }
        std::size_t i = at + kPrefix;
        std::uint64_t value = 0;
        while (i < text.size() && is_digit(text[i]) && i < at + kPrefix + kIdDigits) {
            value = value * 16 + static_cast<std::uint64_t>(text[i++] - kFirstDigit);
        }
        if (i == at + kPrefix || i >= text.size() || text[i] != ')' || value > UINT32_MAX) return 0;
        if (id) *id = static_cast<std::uint32_t>(value);
        return static_cast<std::uint32_t>(i + 1 - at);
    }

    // The length of the walk's key when it stands at `at` of `text`, else 0.
    std::uint32_t key_at(std::string_view text, std::size_t at) const {
        if (at + kKeyDigits > text.size()) return 0;
        for (std::size_t k = 0; k < kKeyDigits; ++k) {
            if (text[at + k] != digit((key_ >> (4 * k)) & 15)) return 0;
        }
        return kKeyDigits;
    }

    void append(std::string& out, std::uint32_t id) const {
        out += "$(";
        out += kMark;
        for (std::size_t k = 0; k < kKeyDigits; ++k) out += digit((key_ >> (4 * k)) & 15);
        // The number, most significant digit first.
        int shift = 28;
        while (shift > 0 && (id >> shift) == 0) shift -= 4;
        for (; shift >= 0; shift -= 4) out += digit((id >> shift) & 15);
        out += ')';
    }

    // Whether a substitution holds nothing but blanks and line breaks: "$()", "` `", "<( )".
    static bool empty(std::string_view part) {
        const bool parenthesized = part.starts_with("$(") || part.starts_with("<(") || part.starts_with(">(");
        std::size_t i = parenthesized ? 2 : part.starts_with('`') ? 1 : 0;
        if (i == 0 || part.size() < i + 1 || part.back() != (i == 2 ? ')' : '`')) return false;
        for (; i + 1 < part.size(); ++i) {
            const char c = part[i];
            if (c != ' ' && c != '\t' && c != '\f' && c != '\0' && c != '\n' && c != '\r') return false;
        }
        return true;
    }

private:
    static constexpr std::size_t kKeyDigits = 16;
    static constexpr std::size_t kIdDigits = 8;
    static constexpr char kFirstDigit = '\x10';
    static constexpr char digit(std::uint64_t value) { return static_cast<char>(kFirstDigit + value); }
    static constexpr bool is_digit(char c) { return c >= kFirstDigit && c < kFirstDigit + 16; }

    // Keys of one thread: a 64-bit mix of a counter that starts where the thread's state lies and
    // when the thread first asked, neither of which a line can know.
    static std::uint64_t next_key() {
        thread_local std::uint64_t state =
            reinterpret_cast<std::uintptr_t>(&state) ^
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    std::uint64_t key_;
};

}  // namespace zanthagent::cmdparsers
