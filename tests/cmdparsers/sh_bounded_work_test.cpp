// Work and memory of the POSIX command-line reader on nested lines: every form that opens a level,
// nested in every other, costs work and memory that grow like the line; a shell's command text
// holding substitutions is read once, where the calling shell runs them; a line nested a hundred
// thousand levels deep is read on a small stack.
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "allocation_meter.h"
#include "cmdparsers/sh/driver.h"
#include "recording_observer.h"
#include "tree_outline.h"

namespace zanthagent::cmdparsers::sh {
namespace {

using testing::commands;
namespace meter = zanthagent::testing::allocation_meter;

// `text` as one word for the shell: in double quotes, its quotes, backslashes, "$" and "`" escaped;
// in single quotes, each single quote written '\''.
std::string double_quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out + "\"";
}
std::string single_quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string repeat(std::string_view part, std::size_t n) {
    std::string out;
    out.reserve(part.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += part;
    return out;
}

// A form that opens a level: what opens it and what closes it.
struct Form {
    const char* open;
    const char* close;
};
const Form kForms[] = {
    {"$(", ")"},
    {"echo `", "`"},
    {"${x:-", "}"},
    {"$((", "))"},
    {"a <(", ")"},
    {"a >(", ")"},
    {"{ ", "; }"},
    {"( ", " )"},
    {"if a; then ", "; fi"},
    {"while a; do ", "; done"},
    {"for i in a; do ", "; done"},
    {"case x in x) ", ";; esac"},
    {"cat <<E\n$(", ")\nE\n"},
    {"sh <<E\n", "\nE\n"},
    {"sh <<'E'\n", "\nE\n"},
    {"f(){ ", "; }"},
    {"sh -c ", ""},
    {"sh -c \"", "\""},
    {"sh -c '", "'"},
    {"sh <<< \"", "\""},
    {"echo \"", "\" | sh"},
    {"printf '%s' \"", "\" | sh"},
    {"sudo ", ""},
    {"sh <(echo ", ")"},
    {"source <(echo \"", "\")"},
    {"x=$((", ")) a"},
    {"a[ $(", ") ]=1 b"},
    {"a+=(<(", "))"},
    {"((", ") )"},
    {"echo $((", ") )"},
    {"sh -c '((", "))'"},
    {"$(z)$(", ")"},
    {"su$(z)do ", ""},
    {"$(z) ", ""},
    {"exec ", ""},
    {"command -p ", ""},
    {"eval ", ""},
    {"eval \"", "\""},
    {"eval '", "'"},
    {"trap '", "' EXIT"},
    {"trap \"", "\" EXIT"},
    {"mapfile -C '", "'"},
    {"declare 'a[$(", ")]'"},
    {"declare 'a[$(", ")]='"},
    {"let 'a[\"$(", ")\"]'"},
    {"[[ -v 'a[$(", ")]' ]]"},
    {"(( 'a[$(", ")]' ))"},
    {"alias a='", "'\na"},
    {"alias a= b='", "'\na b"},
    {"command sh <<E\n", "\nE\n"},
    {"s$(z)h <<E\n", "\nE\n"},
    {"${a[", "]}"},
    {"${x:", "}"},
    {"[[ $(", ") -eq 1 ]]"},
    {"declare -i x=$(", ")"},
    {"$U -c '", "'"},
    {"$0 -c \"", "\""},
    {"echo \"", "\" | $U"},
    {"$U <<E\n", "\nE\n"},
    {"env ", ""},
    {"nohup timeout 5 ", ""},
    {"find . -exec ", " \\;"},
    {"su -c '", "'"},
    {"watch ", ""},
};

std::string nested(const Form& outer, const Form& inner, std::size_t levels) {
    const std::string open = std::string(outer.open) + inner.open;
    const std::string close = std::string(inner.close) + outer.close;
    return repeat(open, levels) + "rm x" + repeat(close, levels);
}

// What reading a line cost: grammar steps and bytes read or built, the most heap it held, and the
// bytes of the names it reported (which every caller copies and matches against its rules).
struct Cost {
    std::uint64_t work = 0;
    std::size_t memory = 0;
    std::size_t names = 0;
};
Cost cost(const std::string& line) {
    (void)parse(line, false);  // per-thread room is taken on a first reading
    testing::RecordingObserver seen;
    Cost out;
    meter::reset_peak();
    const auto before = meter::live();
    for (const auto& command : parse(line, false, &seen)) out.names += command.command.size();
    out.memory = meter::peak() - before;
    out.work = seen.steps + seen.bytes_scanned;
    return out;
}

// Each form nested in each form, the pair repeated to about 2 KB and to twice that: twice the line
// costs at most about twice the work and twice the memory. (Most of these lines mean nothing to a
// shell: the quotes of one level pair with the next level's, and where a line that does not parse
// is read again from the point its reading stopped depends on the length, so that one of the two
// lines may be read a second time in part, a fifth of it or so: hence the margin above twice.)
TEST(ShBoundedWork, EveryFormNestedInEveryOther) {
    for (const Form& outer : kForms) {
        for (const Form& inner : kForms) {
            const auto unit = std::string(outer.open).size() + std::string(inner.open).size() +
                              std::string(inner.close).size() + std::string(outer.close).size();
            // An even number of levels, so that the quotes of the two lines pair alike.
            const std::size_t levels = 2 * (1024 / unit);
            const auto once = cost(nested(outer, inner, levels));
            const auto twice = cost(nested(outer, inner, 2 * levels));
            const auto label = std::string(outer.open) + " | " + inner.open;
            const auto size = nested(outer, inner, 2 * levels).size();
            EXPECT_LE(twice.work, once.work * 5 / 2 + size) << label;
            EXPECT_LE(twice.memory, once.memory * 21 / 10 + 65536) << label;
            EXPECT_LE(twice.memory, 512 * size + 65536) << label;
            EXPECT_LE(twice.names, 16 * size + 65536) << label;
        }
    }
}

// Subscripts and "((" that nothing closes, one after another, and printers whose words hold
// substitutions piped on: each is read to where a command ends, or once for all, so that twice the
// line costs about twice the work.
TEST(ShBoundedWork, UnclosedSubscriptsAndDoubleParentheses) {
    for (const char* unit : {"a[x;", "a[x|a ", "A=1 a[ x ", "((", "$((", "((a) ", "a=(", "a[$(", "(('", "(($'\\'",
                             "$()printf x|", "`z`echo x |\\\n", "${U}((${''V}", "{ echo x; f; ",
                             "(echo x; f x|", "echo x; f; ", "echo x; ",
                             "<( )x ", ">()sh<<E\n",
                             "sh<<<\"r$(x)m x;", "f() { $1; }; cat <<E\n'$(f a)\n", "$(cat <<E\nx)\n",
                             "$(cat <<E\nx)\nE)\n", "<<A $(<<B\nB\\\n", "<<E ", "<<E $(:) ", "<<E $a ",
                             "<<E >f ", "<<E $(<<F :\nF\n) ", "`echo \\\\x $1`; "}) {
        const auto line = [&](std::size_t n) { return repeat(unit, n) + "rm x"; };
        const auto once = cost(line(1000));
        const auto twice = cost(line(2000));
        EXPECT_LE(twice.work, once.work * 21 / 10 + line(2000).size()) << unit;
        EXPECT_LE(twice.memory, once.memory * 21 / 10 + 65536) << unit;
    }
}

// Program words read with the values the line gives: values doubled, chains of values, many
// branches, long indirections, function calls. Twice the line costs about twice the work, and the
// program named after the values is still found.
TEST(ShBoundedWork, ValuesOfVariablesAreReadInLinearWork) {
    for (const char* unit : {"X=$X$X; $X x; ", "X=a$X; $X; ", "a=$a$a$a$a$a$a$a$a; $a$a; ",
                             "if [ $U ]; then X=a; else X=b; fi; $X; ", "Y=X; X=$Y; ${!Y}; ${!X}; ",
                             "f() { $1 x; }; f a; f b; ", "X=(a $X); ${X[@]}; \"${X[*]}\"; ",
                             "set -- a b $1; shift; $1 $2; \"$@\"; ", "read a b <<< \"x $a\"; $a$b; ",
                             "mapfile -t X <<< a; ${X[0]}; ${X@Q}; ", "IFS=a$IFS; X=r_m; $X; ",
                             "f() { shift; \"$@\"; }; f $X a; X=$X$X; ",
                             "f() { $1; }; cat <<E\n'$(f a)\nE\n", "$U -c 'a'; ", "echo a | \"$U\"; ",
                             "$BASH -c \"$0 -c a\"; ", "$SHELL <<< $U; ", "$U $u $u -c $0; "}) {
        const auto line = [&](std::size_t n) { return repeat(unit, n) + "Z=rm; $Z x"; };
        const auto once = cost(line(1000));
        const auto twice = cost(line(2000));
        EXPECT_LE(twice.work, once.work * 21 / 10 + line(2000).size()) << unit;
        EXPECT_LE(twice.memory, once.memory * 21 / 10 + 65536) << unit;
        const auto long_line = line(2000);  // the commands are views of it
        const auto list = parse(long_line, false);
        // Named as it is, or, where the values are past a bound (IFS's here), by a pattern.
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const ParsedCommand& c) {
            return c.arg_count == 1 && fnmatch(std::string(c.command).c_str(), "rm", 0) == 0;
        })) << unit;
    }
}

// Arrays changed in part many times: a thousand elements written by key or by number, a thousand
// lists appended, a thousand references. Twice the changes cost about twice the work and memory;
// an element looked up by its key or number keeps its value exactly, and a list whose changes are
// past the values kept is each word it may begin with, then any (rm, where it begins one, or a
// pattern that matches it).
TEST(ShBoundedWork, ArraysChangedInPartAreReadInLinearWork) {
    struct Shape {
        const char* name;
        std::function<std::string(std::size_t)> line;
        bool exact;  // rm is named as it is past the values kept
    };
    const auto each = [](std::size_t n, const std::function<std::string(std::size_t)>& part) {
        std::string out;
        for (std::size_t k = 0; k < n; ++k) out += part(k);
        return out;
    };
    const Shape shapes[] = {
        {"keyed elements",
         [&](std::size_t n) {
             return "declare -A M; " + each(n, [](std::size_t k) { return "M[k" + std::to_string(k) + "]=a; "; }) +
                    "M[z]=rm; ${M[z]} x; ${M[@]} y";
         },
         true},
        {"numbered elements",
         [&](std::size_t n) {
             return each(n, [](std::size_t k) { return "A[" + std::to_string(k) + "]=a; "; }) + "A[" +
                    std::to_string(n) + "]=rm; ${A[" + std::to_string(n) + "]} x";
         },
         true},
        {"appends",
         [&](std::size_t n) {
             return "A=(); " + each(n, [](std::size_t k) { return "A+=(a" + std::to_string(k) + "); "; }) +
                    "A+=(rm); ${A[@]} x";
         },
         false},
        {"appends to a list that begins with the program",
         [&](std::size_t n) {
             return "A=(rm); " + each(n, [](std::size_t) { return std::string("A+=(a); "); }) + "${A[0]} x";
         },
         true},
        {"references",
         [&](std::size_t n) {
             return each(n, [](std::size_t k) { return "declare -n R" + std::to_string(k) + "=X; $R" + std::to_string(k) + "; "; }) +
                    "X=rm; $R0 x";
         },
         true},
    };
    for (const auto& [shape, line, exact] : shapes) {
        for (const std::size_t n : {std::size_t{2}, std::size_t{2000}}) {
            const auto text = line(n);
            const auto list = parse(text, false);
            const bool small = n == 2;
            EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const ParsedCommand& c) {
                return c.arg_count == 1 && (small || exact ? c.command == "rm"
                                                           : fnmatch(std::string(c.command).c_str(), "rm", 0) == 0);
            })) << shape << " " << n;
        }
        const auto once = cost(line(1000));
        const auto twice = cost(line(2000));
        EXPECT_LE(twice.work, once.work * 21 / 10 + line(2000).size()) << shape;
        EXPECT_LE(twice.memory, once.memory * 21 / 10 + 65536) << shape;
    }
}

// Words that split into fields: a loop over the fields of a long value or of a long list, items
// after one such word, lists of many such words, many loops. Each bound with the program just
// within it (named as it is) and just past it (a pattern that matches it); twice the line costs
// about twice the work and memory.
TEST(ShBoundedWork, WordsSplitIntoFieldsAreReadInLinearWork) {
    struct Shape {
        const char* name;
        std::function<std::string(std::size_t)> line;
        std::size_t within;  // the most words that keep the program named as it is (SIZE_MAX: any number)
    };
    const auto words = [](std::size_t n, std::string_view word) {
        std::string out;
        for (std::size_t k = 0; k < n; ++k) out += std::string(word) + std::to_string(k) + " ";
        return out;
    };
    const Shape shapes[] = {
        {"a loop over a value's fields",
         [&](std::size_t n) { return "x=\"" + words(n, "a") + "rm\"; for v in $x; do $v y; done"; }, 14},
        {"a loop over a list's items",
         [&](std::size_t n) { return "A=( " + words(n, "a") + "rm ); for v in \"${A[@]}\"; do $v y; done"; }, 14},
        {"items after a word split into fields",
         [&](std::size_t n) { return "A=( $x " + words(n, "a") + "rm ); ${A[3]} y"; }, 5},
        // (The list's bytes are bounded.)
        {"words split into fields after the program",
         [&](std::size_t n) { return "x=a; A=( rm " + repeat("$x ", n) + "); ${A[@]} y"; }, 340},
        {"many loops",
         [&](std::size_t n) { return repeat("for v in $x; do $v; done; ", n) + "x=\"a rm\"; for v in $x; do $v y; done"; },
         SIZE_MAX},
    };
    for (const auto& [shape, line, within] : shapes) {
        const auto sides = within == SIZE_MAX ? std::vector<std::size_t>{2, 2000} : std::vector<std::size_t>{within, within + 1};
        for (const std::size_t n : sides) {
            const auto text = line(n);
            const auto list = parse(text, false);
            const bool exact = n <= within;
            EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const ParsedCommand& c) {
                return exact ? c.command == "rm" : c.command != "rm" && fnmatch(std::string(c.command).c_str(), "rm", 0) == 0;
            })) << shape << " " << n;
        }
        const auto once = cost(line(1000));
        const auto twice = cost(line(2000));
        EXPECT_LE(twice.work, once.work * 21 / 10 + line(2000).size()) << shape;
        EXPECT_LE(twice.memory, once.memory * 21 / 10 + 65536) << shape;
    }
}

// Values evaluated again: long chains of names, each evaluating the next's value, as names or
// through subscripts; many places that evaluate the same values; subscripts and expansions nested
// deep; prompts; many words of let. Twice the line costs about twice the work, and rm is found:
// named as it is, or past the bound on a value's length by a pattern.
TEST(ShBoundedWork, ValuesEvaluatedAgainAreReadInLinearWork) {
    const auto chain = [](std::size_t n, std::string_view value_of) {
        std::string line = "A0='b[$(rm x)]'; ";
        for (std::size_t k = 1; k <= n; ++k) {
            std::string value(value_of);
            value.replace(value.find('@'), 1, "A" + std::to_string(k - 1));
            line += "A" + std::to_string(k) + "=" + value + "; ";
        }
        return line + "(( A" + std::to_string(n) + " ))";
    };
    struct Shape {
        const char* name;
        std::function<std::string(std::size_t)> line;
    };
    const Shape shapes[] = {
        {"names, each the next's value", [&](std::size_t n) { return chain(n, "@"); }},
        {"names in subscripts", [&](std::size_t n) { return chain(n, "'a[$@]'"); }},
        {"names in values' subscripts", [&](std::size_t n) { return chain(n, "'a[@]+@'"); }},
        {"many places", [](std::size_t n) {
             return "X='a[$(rm x)]'; " + repeat("(( X + Y )); echo $((X)) ${a[X]} ${v:X}; [[ $X -eq 1 ]]; ", n);
         }},
        {"many names in a value", [](std::size_t n) { return "X='" + repeat("a+", n) + "b[$(rm x)]'; (( X ))"; }},
        {"subscripts nested", [](std::size_t n) { return "(( " + repeat("a[", n) + "$(rm x)" + repeat("]", n) + " ))"; }},
        {"expansions nested", [](std::size_t n) { return "echo " + repeat("${a[", n) + "$(rm x)" + repeat("]}", n); }},
        {"arithmetic nested", [](std::size_t n) { return "X='a[$(rm x)]'; echo " + repeat("$((X+", n) + "1" + repeat("))", n); }},
        {"prompts", [](std::size_t n) { return "X='$(rm x)'; PS4=$X; " + repeat(": ${X@P}; set -x; ", n); }},
        {"let's words", [](std::size_t n) { return "X='a[$(rm x)]'; let " + repeat("X ", n); }},
        {"integers declared", [](std::size_t n) {
             return "X='a[$(rm x)]'; " + repeat("declare -i n=$X; local -i m; m=X; ", n);
         }},
    };
    for (const auto& [shape, line] : shapes) {
        const auto once = cost(line(1000));
        const auto twice = cost(line(2000));
        EXPECT_LE(twice.work, once.work * 21 / 10 + line(2000).size()) << shape;
        EXPECT_LE(twice.memory, once.memory * 21 / 10 + 65536) << shape;
        const auto long_line = line(2000);
        const auto list = parse(long_line, false);
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const ParsedCommand& c) {
            return fnmatch(std::string(c.command).c_str(), "rm", 0) == 0;
        })) << shape;
    }
}

// One command of many words whose values only a subshell gives: each may be the program, and the
// first one that names one is read with the words after it.
TEST(ShBoundedWork, ManyWordsWithValuesOfASubshellAreReadInLinearWork) {
    const auto line = [](std::size_t n) { return "printf -v X rm & $U " + repeat("$X ", n) + "y"; };
    const auto once = cost(line(2000));
    const auto twice = cost(line(4000));
    EXPECT_LE(twice.work, once.work * 21 / 10 + line(4000).size());
    const auto long_line = line(4000);
    const auto list = parse(long_line, false);
    EXPECT_NE(std::find(list.begin(), list.end(), ParsedCommand{"rm", 4000}), list.end());
}

// A word only the host's environment tells, followed by many words that may expand to nothing, any
// of which may be the shell that runs the command text after them: the words are passed once.
TEST(ShBoundedWork, ShellsOnlyTheHostNamesBeforeManyEmptyWords) {
    const auto line = [](std::size_t n) { return "$U " + repeat("$u ", n) + "-c 'rm x'"; };
    const auto once = cost(line(2000));
    const auto twice = cost(line(4000));
    EXPECT_LE(twice.work, once.work * 21 / 10 + line(4000).size());
    EXPECT_LE(twice.memory, once.memory * 21 / 10 + 65536);
    const auto long_line = line(4000);
    const auto list = parse(long_line, false);
    EXPECT_NE(std::find(list.begin(), list.end(), ParsedCommand{"rm", 1}), list.end());
}

// The words a shell's text was expanded from are told up to a bound, past which they count as
// expanding every name: a value read again as text runs rm with the words on either side of it.
TEST(ShBoundedWork, ValuesReadAsTextOnEitherSideOfTheToldWords) {
    for (const std::size_t pad : {std::size_t{4000}, std::size_t{4200}}) {
        for (const bool first : {true, false}) {
            const std::string padding(pad, 'p');
            const auto line = "X='a;rm'; sh -c \"echo " + (first ? "$X " + padding : padding + " $X") + "\"";
            const auto list = parse(line, false);
            EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const ParsedCommand& c) { return c.command == "rm"; }))
                << pad << " " << first;
        }
    }
}

// A command of many words whose values a shell reads again as text: the first is read with the
// words after it, the others alone. The value that runs rm is read wherever it stands.
TEST(ShBoundedWork, ManyValuesReadAgainAsTextAreReadInLinearWork) {
    for (const bool first : {true, false}) {
        const auto line = [&](std::size_t n) {
            return "X='a;b'; Y='a;rm'; sh -c \"echo " + std::string(first ? "$Y " : "") + repeat("$X ", n) +
                   (first ? "" : "$Y") + "\"";
        };
        const auto once = cost(line(2000));
        const auto twice = cost(line(4000));
        EXPECT_LE(twice.work, once.work * 21 / 10 + line(4000).size()) << first;
        const auto long_line = line(4000);
        const auto list = parse(long_line, false);
        EXPECT_NE(std::find(list.begin(), list.end(), ParsedCommand{"rm", first ? 4000u : 0u}), list.end()) << first;
    }
}

// A function's calls with many words, and its name standing many times: each occurrence's words
// are read up to a bound, past which its parameters may be anything. A program among the first
// words is named as it is; one past them, by a pattern.
TEST(ShBoundedWork, CallsWithManyWordsAreReadInLinearWork) {
    struct Shape {
        const char* name;
        std::function<std::string(std::size_t)> line;
        bool exact;  // rm is named as it is
    };
    const Shape shapes[] = {
        {"first word", [](std::size_t n) { return "f() { \"$@\"; }; f rm " + repeat("f ", n); }, true},
        {"past the bound", [](std::size_t n) { return "f() { ${1100} x; }; f " + repeat("f ", n) + "rm"; }, false},
        {"redirections", [](std::size_t n) { return "f() { $1 x; }; f " + repeat(">f ", n) + "rm"; }, false},
        {"blanks", [](std::size_t n) { return "f() { $1 x; }; f rm " + repeat("f" + std::string(60, ' '), n); }, true},
        {"eval's double-quoted text",
         [](std::size_t n) { return "f() { $1 x; }; eval \"f rm " + repeat("f ", n) + "\""; }, true},
        {"backquotes", [](std::size_t n) { return "f() { $1 x; }; echo `f rm " + repeat("f ", n) + "`"; }, true},
    };
    for (const auto& [shape, line, exact] : shapes) {
        const auto once = cost(line(2000));
        const auto twice = cost(line(4000));
        EXPECT_LE(twice.work, once.work * 21 / 10 + line(4000).size()) << shape;
        EXPECT_GT(twice.work, line(4000).size()) << shape;  // the calls' words are counted
        const auto long_line = line(4000);
        const auto list = parse(long_line, false);
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const ParsedCommand& c) {
            return exact ? c.command == "rm" : fnmatch(std::string(c.command).c_str(), "rm", 0) == 0;
        })) << shape;
    }
}

// Parameters passed on through many functions: each forwarding "$@" to the one defined before it,
// or each reading "$1" and passing it to one defined after it. Twice the functions cost about
// twice the work. The calls of at most sixteen functions are searched: within them the program is
// named as it is; past them, a function's parameters may be any, named by a pattern.
TEST(ShBoundedWork, ArgumentsPassedThroughManyFunctionsAreReadInLinearWork) {
    const auto forwarding = [](std::size_t n) {
        std::string line = "f0() { \"$@\"; }; ";
        for (std::size_t k = 1; k < n; ++k) {
            line += "f" + std::to_string(k) + "() { f" + std::to_string(k - 1) + " \"$@\"; }; ";
        }
        return line + "f" + std::to_string(n - 1) + " rm x";
    };
    const auto onwards = [](std::size_t n) {
        std::string line;
        for (std::size_t k = 1; k < n; ++k) {
            line += "f" + std::to_string(k) + "() { $1 y; f" + std::to_string(k + 1) + " \"$1\"; }; ";
        }
        return line + "f" + std::to_string(n) + "() { $1 x; }; f1 rm";
    };
    const auto names = [](const std::string& line, bool exact) {
        const auto list = parse(line, false);
        return std::any_of(list.begin(), list.end(), [&](const ParsedCommand& c) {
            const std::string name(c.command);
            return exact ? name == "rm" : name != "rm" && fnmatch(name.c_str(), "rm", 0) == 0;
        });
    };
    using Line = std::function<std::string(std::size_t)>;
    for (const auto& [shape, line] : {std::pair<const char*, Line>{"forwarding", forwarding}, {"onwards", onwards}}) {
        const auto once = cost(line(150));
        const auto twice = cost(line(300));
        EXPECT_LE(twice.work, once.work * 21 / 10 + line(300).size()) << shape;
        EXPECT_LE(twice.memory, once.memory * 21 / 10 + 65536) << shape;
        EXPECT_TRUE(names(line(16), true)) << shape;
        EXPECT_TRUE(names(line(17), false)) << shape;
        EXPECT_TRUE(names(line(300), false)) << shape;
    }
    // A function that calls itself with more words than it was given: its parameters may be any.
    EXPECT_TRUE(names("f() { g x \"$@\"; }; g() { $2 y; f \"$@\"; }; f ls", false));
    // The lists a function's calls make are kept up to a bound, as are those one call's words make
    // with each list where it is: the program among the first is named as it is, past them by a
    // pattern.
    const auto lists = [](bool first) {
        const std::string forwarded = "f \"$1\"; ";
        std::string line = "f() { $1 z; }; g() { " + std::string(first ? forwarded : "") + "f x \"$1\"; f y \"$1\"; " +
                           std::string(first ? "" : forwarded) + "}; ";
        for (int k = 1; k < 8; ++k) line += "g a" + std::to_string(k) + "; ";
        return line + "g rm";
    };
    EXPECT_TRUE(names(lists(true), true));
    EXPECT_TRUE(names(lists(false), false));
    const auto words = [](std::size_t x_values) {
        std::string line = "f() { $1 z; }; g() { f \"$1$X\" \"$1$Y\"; }; X=; ";
        for (std::size_t k = 1; k < x_values; ++k) line += "X=" + std::to_string(k) + "; ";
        return line + "Y=0; Y=1; Y=2; g rm";
    };
    EXPECT_TRUE(names(words(2), true));
    EXPECT_TRUE(names(words(3), false));
}

// A printed script of many commands with a value in it, first or last: twice the commands cost
// about twice the work. A script that a printf prints too long to build is read as the printer's
// words, a value among them with its values: the program is named on both sides of that bound.
TEST(ShBoundedWork, APrintedScriptWithAValueIsReadInLinearWork) {
    for (const bool first : {true, false}) {
        const auto line = [&](std::size_t n) {
            return "X=rm; echo \"" + std::string(first ? "$X x; " : "") + repeat("a; ", n) +
                   std::string(first ? "" : "$X x") + "\" | sh";
        };
        const auto once = cost(line(1000));
        const auto twice = cost(line(2000));
        EXPECT_LE(twice.work, once.work * 21 / 10 + line(2000).size()) << first;
        EXPECT_LE(twice.memory, once.memory * 21 / 10 + 65536) << first;
        const auto long_line = line(2000);
        const auto list = parse(long_line, false);
        EXPECT_NE(std::find(list.begin(), list.end(), ParsedCommand{"rm", 1}), list.end()) << first;
    }
    const auto printed = [](std::size_t arguments) {
        return "X=rm; printf \"%s; $X x;" + std::string(40, 'y') + "\\n\" " + repeat("a ", arguments) + "| sh";
    };
    for (const std::size_t arguments : {std::size_t{64}, std::size_t{2000}}) {
        const auto line = printed(arguments);
        const auto list = parse(line, false);
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const ParsedCommand& c) { return c.command == "rm"; }))
            << arguments;
    }
}

// Texts built from values, many on one line: eval's words, "-c" texts, here-documents' bodies and
// here-strings read with the values put in, and printers piped into shells. Twice the line costs
// about twice the work, and the program the values name is found.
TEST(ShBoundedWork, TextsBuiltFromValuesAreReadInLinearWork) {
    for (const char* unit : {"eval \"'$X' x\"; ", "Y=X; eval \"\\${$Y} y\"; ", "bash -c \"'$X' z\"; ",
                             "sh <<E\n'$X' w\nE\n", "sh <<< \"$X v\"; ", "echo \"$X u\" | sh; ",
                             "eval \"eval \\\"'$X' t\\\"\"; "}) {
        const auto line = [&](std::size_t n) { return "X=rm; " + repeat(unit, n) + "Z=rm; $Z x"; };
        const auto once = cost(line(1000));
        const auto twice = cost(line(2000));
        EXPECT_LE(twice.work, once.work * 21 / 10 + line(2000).size()) << unit;
        EXPECT_LE(twice.memory, once.memory * 21 / 10 + 65536) << unit;
        const auto long_line = line(2000);
        const auto list = parse(long_line, false);
        EXPECT_GE(std::count_if(list.begin(), list.end(), [](const ParsedCommand& c) { return c.command == "rm"; }), 2)
            << unit;
    }
}

// Input for read: many here-documents on one line (each body found once), and loops nested in each
// other, each looking for its own end. The value still names the program.
TEST(ShBoundedWork, InputForReadIsFoundInLinearWork) {
    const auto documents = [](std::size_t n) { return repeat("read a <<E;", n) + "$a x\n" + repeat("rm\nE\n", n); };
    const auto loops = [](std::size_t n) {
        return repeat("while read a; do ", n) + "$a x; " + repeat("done; ", n - 1) + "done <<< rm";
    };
    const auto piped = [](std::size_t n) { return "ls $(" + repeat("echo rm | while read a; do $a x; done; ", n) + ")"; };
    for (const auto& line : {std::function<std::string(std::size_t)>(documents), std::function<std::string(std::size_t)>(loops),
                             std::function<std::string(std::size_t)>(piped)}) {
        const auto once = cost(line(2000));
        const auto twice = cost(line(4000));
        EXPECT_LE(twice.work, once.work * 21 / 10 + line(4000).size());
        const auto long_line = line(4000);
        const auto list = parse(long_line, false);
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const ParsedCommand& c) {
            return fnmatch(std::string(c.command).c_str(), "rm", 0) == 0;
        })) << long_line.substr(0, 40);
    }
}

// A shell's double-quoted command text is expanded by the shell that calls it: a substitution in it
// runs there, before the shell starts, and is read once. What it prints, the shell's command text,
// only running it would tell: the program it names stays as written.
TEST(ShBoundedWork, SubstitutionsInACommandTextAreReadOnce) {
    const auto levels = [](std::string_view open, std::string_view close, std::size_t n) {
        return repeat(open, n) + "rm x" + repeat(close, n);
    };
    EXPECT_EQ(commands(parse(levels("sh -c \"$(", ")\"", 2), false)),
              "rm:1, sh:2, $(rm x):0, sh:2, $(sh -c \"$(rm x)\"):0");
    EXPECT_EQ(commands(parse(levels("sudo sh -c \"$(", ")\"", 2), false)),
              "rm:1, sudo:1, sh:2, $(rm x):0, sudo:1, sh:2, $(sudo sh -c \"$(rm x)\"):0");
    EXPECT_EQ(commands(parse(levels("$(sh -c \"", "\")", 2), false)),
              "sh:2, rm:1, sh:2, $(sh -c \"rm x\"):0, $(sh -c \"$(sh -c \"rm x\")\"):0");
    EXPECT_EQ(commands(parse(levels("bash -c \"${x:-$(", ")}\"", 2), false)),
              "rm:1, bash:2, ${x:-$(rm x)}:0, bash:2, ${x:-$(bash -c \"${x:-$(rm x)}\")}:0");
    EXPECT_EQ(commands(parse("sh -c \"x;$( (rm y) )\"", false)), "rm:1, sh:2, x:0, $( (rm y) ):0");
    // Forty levels: each shell once, each substitution's command once.
    for (const auto& [open, close, per_level] :
         std::initializer_list<std::tuple<std::string_view, std::string_view, std::size_t>>{
             {"sh -c \"$(", ")\"", 2}, {"sudo sh -c \"$(", ")\"", 3}, {"$(sh -c \"", "\")", 2},
             {"sh -c \"x;$( (", ") )\"", 3}, {"bash -c \"${x:-$(", ")}\"", 2}, {"sh -c \"f(){ $(", "); }\"", 2},
             {"sh -c \"{a,b}$(", ")\"", 3}}) {
        const auto line = levels(open, close, 40);
        const auto list = parse(line, false);
        EXPECT_EQ(std::count(list.begin(), list.end(), ParsedCommand{"rm", 1}), 1) << open;
        EXPECT_EQ(list.size(), 40 * per_level + 1) << open;
    }
}

// A here-document's script holds the scripts nested in it, read again with it: scripts nest eight
// deep, and a script deeper still is read as words, each taken for a program it may run.
TEST(ShBoundedWork, HereDocumentScriptsNestEightDeep) {
    const auto scripts = [](std::size_t levels) {
        std::string line;
        for (std::size_t i = 1; i <= levels; ++i) line += "sh <<E" + std::to_string(i) + "\n";
        line += "rm x\n";
        for (std::size_t i = levels; i >= 1; --i) line += "E" + std::to_string(i) + "\n";
        return line;
    };
    EXPECT_EQ(commands(parse(scripts(8), false)), repeat("sh:0, ", 8) + "rm:1");
    EXPECT_EQ(commands(parse(scripts(9), false)), repeat("sh:0, ", 9) + "rm:0, x:0");
    // However deep, the work grows like the line.
    testing::RecordingObserver once, twice;
    (void)parse(scripts(200), false, &once);
    (void)parse(scripts(400), false, &twice);
    EXPECT_LE(twice.steps + twice.bytes_scanned, (once.steps + once.bytes_scanned) * 21 / 10);
}

// The texts and commands builtins run, long or nested: eval's words, trap's action, a chain of
// builtins that pass their words on, aliases that run one another. Twice the line costs at most
// about twice the work; nested eval texts, each quoted once more, are read four deep and deeper
// ones as words, rm found at every depth.
TEST(ShBoundedWork, TextsThatBuiltinsRunAreReadInLinearWork) {
    const auto work = [](const std::string& line) {
        testing::RecordingObserver seen;
        (void)parse(line, false, &seen);
        return seen.steps + seen.bytes_scanned;
    };
    const auto aliases = [](std::size_t n) {
        std::string line = "alias";
        for (std::size_t i = 0; i < n; ++i) line += " a" + std::to_string(i) + "=a" + std::to_string(i + 1);
        return line + " a" + std::to_string(n) + "='rm x'\na0";
    };
    const std::function<std::string(std::size_t)> lines[] = {
        [](std::size_t n) { return "eval '" + repeat("rm x; ", n) + "'"; },
        [](std::size_t n) { return "trap '" + repeat("rm x; ", n) + "' EXIT"; },
        [](std::size_t n) { return "f() { trap '" + repeat("rm $1; ", n) + "' INT EXIT; }; f x"; },
        [](std::size_t n) { return "eval " + repeat("'a' ", n) + "; rm x"; },
        [](std::size_t n) { return repeat("eval ", n) + "rm x"; },
        [](std::size_t n) { return repeat("command -p ", n) + "rm x"; },
        [](std::size_t n) { return repeat("exec sudo -u root ", n) + "rm x"; },
        [](std::size_t n) { return "declare " + repeat("'a[$(rm x)]' ", n); },
        [](std::size_t n) { return "declare " + repeat("'a[$(rm x)]=' ", n); },
        [](std::size_t n) { return "let " + repeat("'a[\"$(rm x)\"]' ", n); },
        [](std::size_t n) { return "[[ " + repeat("-v 'a[$(rm x)]' && ", n) + "x ]]"; },
        [](std::size_t n) { return "let 'a[" + repeat("E\n", n) + "$(rm x)]'"; },
        aliases,
        // Aliases whose values end in a blank, each taking the next word for an alias too.
        [](std::size_t n) { return "alias a= b='rm x'\n" + repeat("a ", n) + "b"; },
        [](std::size_t n) {
            std::string line = "alias";
            for (std::size_t i = 0; i < n; ++i) line += " a" + std::to_string(i) + "='a" + std::to_string(i) + " '";
            line += " b='rm x'\n";
            for (std::size_t i = 0; i < n; ++i) line += "a" + std::to_string(i) + " ";
            return line + "b";
        },
    };
    for (const auto& line : lines) {
        const auto once = work(line(2000));
        EXPECT_LE(work(line(4000)), once * 21 / 10) << line(2);
    }
    for (const auto& quoted : {std::function<std::string(const std::string&)>(double_quoted),
                               std::function<std::string(const std::string&)>(single_quoted)}) {
        std::string line = "rm x; " + repeat("id; ", 200);
        std::uint64_t last = 0;
        for (std::size_t depth = 1; depth <= 9; ++depth) {
            line = "eval " + quoted(line);
            const auto list = parse(line, false);
            const bool rm = std::find_if(list.begin(), list.end(), [](const ParsedCommand& c) {
                                return c.command == "rm";
                            }) != list.end();
            EXPECT_TRUE(rm) << depth;
            const auto now = work(line);
            if (last != 0) {
                EXPECT_LE(now, last * 21 / 10 + 64 * line.size()) << depth;
            }
            last = now;
        }
    }
}

// Runners in front of runners, sudo, builtins and shells ten thousand deep, and ten thousand find
// clauses: twice the line costs about twice the work, and rm is found.
TEST(ShBoundedWork, RunnersNestedDeepAndManyFindClauses) {
    const std::function<std::string(std::size_t)> lines[] = {
        [](std::size_t n) { return repeat("env ", n) + "rm x"; },
        [](std::size_t n) { return repeat("nohup timeout 5 nice -n 5 env -u X A=1 ", n) + "rm x"; },
        [](std::size_t n) { return repeat("sudo env exec nice ", n) + "rm x"; },
        [](std::size_t n) { return "find . -exec " + repeat("nohup xargs -n 1 ", n) + "rm x \\;"; },
        [](std::size_t n) { return repeat("env sh -c ", n) + "rm x"; },
        [](std::size_t n) { return repeat("nice --unknown ", n) + "rm x"; },
        [](std::size_t n) { return "find . " + repeat("-exec ls {} \\; ", n) + "-exec rm x \\;"; },
        [](std::size_t n) { return "find . " + repeat("-exec env nohup ls {} + ", n) + "-exec rm x \\;"; },
    };
    for (const auto& line : lines) {
        const auto once = cost(line(5000));
        const auto twice = cost(line(10000));
        EXPECT_LE(twice.work, once.work * 21 / 10 + line(10000).size()) << line(2);
        EXPECT_LE(twice.memory, once.memory * 21 / 10 + 65536) << line(2);
        const auto long_line = line(10000);
        const auto list = parse(long_line, false);
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const ParsedCommand& c) { return c.command == "rm"; }))
            << line(2);
    }
}

bool has_diagnostic(const testing::RecordingObserver& seen, std::string_view message) {
    return std::any_of(seen.diagnostics.begin(), seen.diagnostics.end(),
                       [&](const auto& d) { return d.message == message; });
}

// A printing command followed by a command that begins with a substitution, each level nested in
// the next, and printers followed by other commands of a long list: what a printer prints, and
// where, is read without reading the rest of the line again. Growing the line four times costs at
// most about four times the work.
TEST(ShBoundedWork, PrintersBeforeNestedSubstitutionsAndLongLists) {
    for (const auto& [open, close] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"$(echo a;", ")"}, {"$(printf a;", ")"}, {"{ echo a; $(", ")}"}, {"$(echo a && ", ")"},
             {"$(echo a\n", ")"}, {"x=$(echo a; ", ")"}, {"$(echo a; echo b;", ")"}, {"(echo a; $(", "))|sh"},
             {"echo x; f; ", ""}, {"echo x; f\n", ""}, {"echo x && f || ", ""}, {"{ echo x; f; } ; ", ""},
             {"sh <(echo x; f $(", "))"}}) {
        const auto line = [&](std::size_t n) { return repeat(open, n) + "rm x" + repeat(close, n); };
        testing::RecordingObserver once, four_times;
        const auto short_line = line(500);
        const auto list = parse(short_line, false, &once);
        (void)parse(line(2000), false, &four_times);
        EXPECT_NE(std::find(list.begin(), list.end(), ParsedCommand{"rm", 1}), list.end()) << open;
        EXPECT_LE(four_times.steps + four_times.bytes_scanned, (once.steps + once.bytes_scanned) * 9 / 2) << open;
        EXPECT_FALSE(has_diagnostic(four_times, "ERROR line read as words: its reading used up its room")) << open;
    }
}

// A command substitution glued to a program's word may print nothing: the word is read again
// without it, once, and the words that may then vanish, with sudo and its options among them, are
// passed in one pass. Many in one word, many words, each level nested in the next: the work grows
// like the line, well within its room.
TEST(ShBoundedWork, SubstitutionsThatMayPrintNothingAreReadOnce) {
    const auto levels = [](std::string_view open, std::string_view close, std::size_t n) {
        return repeat(open, n) + "rm x" + repeat(close, n);
    };
    for (const auto& [open, close] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"$(z)", ""}, {"`z`", ""}, {"$(z) ", ""}, {"$X $(z) ", ""}, {"sudo $X ", ""}, {"su$(z)do ", ""},
             {"$(z) sudo ", ""}, {"sudo $(z) ", ""}, {"sudo\"`z`\" ", ""}, {"$(z)s$(z)udo -u $(z) ", ""},
             {"$(z)$(", ")"}}) {
        testing::RecordingObserver once, twice;
        const auto line = levels(open, close, 400);
        const auto list = parse(line, false, &once);
        (void)parse(levels(open, close, 800), false, &twice);
        EXPECT_NE(std::find(list.begin(), list.end(), ParsedCommand{"rm", 1}), list.end()) << open;
        EXPECT_LE(twice.steps + twice.bytes_scanned, (once.steps + once.bytes_scanned) * 21 / 10) << open;
        EXPECT_FALSE(has_diagnostic(twice, "ERROR line read as words: its reading used up its room")) << open;
        EXPECT_FALSE(has_diagnostic(twice, "ERROR text read as words: no room left to build it")) << open;
    }
}

// Words that may expand to nothing before the program, many of them or one long one, wherever a
// program's word stands: each word is read once, and the program after them is found.
TEST(ShBoundedWork, WordsThatMayVanishAreReadOnce) {
    struct Shape {
        const char* open;
        const char* unit;
        const char* close;  // after "rm x"
    };
    for (const Shape& shape : std::initializer_list<Shape>{{"", "$u ", ""},
                                                           {"sudo ", "${u#a}$v ", ""},
                                                           {"sh -c '", "\"$@\"${u[@]} ", "' a"},
                                                           {"", "$u", " "},
                                                           {"f() { ", "\"$@\"${u:0:1}", "; }; f"}}) {
        const auto line = [&](std::size_t n) {
            const bool blank = std::string_view(shape.unit).ends_with(' ');
            return std::string(shape.open) + repeat(shape.unit, n) + (blank ? "" : " ") + "rm x" + shape.close;
        };
        testing::RecordingObserver once, twice;
        const auto long_line = line(2000);
        const auto list = parse(long_line, false, &twice);
        (void)parse(line(1000), false, &once);
        EXPECT_NE(std::find(list.begin(), list.end(), ParsedCommand{"rm", 1}), list.end()) << shape.unit;
        EXPECT_LE(twice.steps + twice.bytes_scanned, (once.steps + once.bytes_scanned) * 21 / 10) << shape.unit;
        EXPECT_FALSE(has_diagnostic(twice, "ERROR line read as words: its reading used up its room")) << shape.unit;
    }
}

// A printed script longer than the room left for the texts a line builds (the format printed once
// for each argument) is read as the printer's words; the rest of the line is read as before.
TEST(ShBoundedWork, AScriptTooLongToBuildIsReadAsThePrintersWords) {
    const std::string line = "id; printf '" + std::string(1023, 'x') + "r\\155 %s\\n' " + repeat("a ", 64) +
                             "| sh; $'\\162m' -rf /; r{m,} x";
    testing::RecordingObserver seen;
    const auto list = parse(line, false, &seen);
    ASSERT_GE(list.size(), 5u);
    EXPECT_EQ(commands({list.begin(), list.begin() + 3}), "id:0, printf:65, sh:0");
    EXPECT_EQ(commands({list.end() - 2, list.end()}), "rm:2, rm:2");
    EXPECT_TRUE(has_diagnostic(seen, "ERROR text read as words: no room left to build it"));
}

// A text built in the name buffer that is read as words when the room for texts is used up: its
// words are read from a copy, since reading them writes that buffer.
TEST(ShBoundedWork, ATextBuiltByQuoteRemovalIsReadAsWordsWhole) {
    for (const std::size_t printed : {std::size_t{121}, std::size_t{122}, std::size_t{123}}) {
        const std::string line = "printf '#" + std::string(200, 'A') + "%s\\n' " + repeat("1 ", printed) +
                                 "| sh; bash -c \"r'm' -rf \\$HOME" + repeat(" x", 300) + "\"";
        const auto list = parse(line, false);
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const ParsedCommand& c) { return c.command == "rm"; }))
            << printed;
    }
}

// Each bound of the reader with the program on both sides of it: before the part that crosses the
// bound, and inside or after it. A bound may stop the reading as the shell reads it, never what was
// read before it; past it the rest is read as words, each a program it may run, however many levels
// of quoting or escapes stand around it.
TEST(ShBoundedWork, EveryBoundKeepsWhatWasReadAndReadsOnPastIt) {
    // A program as written at any depth of quoting: a backslash before its second letter.
    const auto escaped = [](std::string_view program) {
        return std::string(program.substr(0, 1)) + "\\" + std::string(program.substr(1));
    };
    // Here-document scripts nested `levels` deep, each after a continued line, around `inner` after
    // `kb` KB of comments.
    const auto scripts = [](std::size_t levels, std::size_t kb, const std::string& inner) {
        std::string line = repeat("#" + std::string(99, 'a') + "\n", kb * 10) + inner;
        for (std::size_t d = levels; d >= 1; --d) {
            const auto end = "E" + std::to_string(d);
            line = "x \\\nq\nbash <<'" + end + "'\n" + line + "\n" + end;
        }
        return line + "\n";
    };
    using Line = std::function<std::string(std::string_view before, std::string_view after)>;
    const std::pair<const char*, Line> bounds[] = {
        {"room for work",
         [&](auto b, auto a) {
             return "sh -c '" + escaped(b) + " x'; " + repeat("sudo \"-u\" r ", 1000) + "x; sh -c '" + escaped(a) +
                    " x'";
         }},
        {"room for texts built, a script printed too long",
         [&](auto b, auto a) {
             return std::string(b) + " x; printf '" + std::string(1023, 'x') + " " + escaped(a) + " %s\\n' " +
                    repeat("a ", 64) + "| sh";
         }},
        {"room for texts built, lines to join",
         [&](auto b, auto a) {
             // A printer piped on over a continued line.
             return std::string(b) + " x\n" + scripts(8, 30, "printf '" + std::string(a) + " x' |\\\n sh");
         }},
        {"here-document scripts nested nine deep",
         [&](auto b, auto a) { return std::string(b) + " x\n" + scripts(9, 0, "sh -c '" + escaped(a) + " x'"); }},
        {"builtins' texts nested five deep",
         [&](auto b, auto a) {
             std::string text = "sh -c " + single_quoted(escaped(a) + " x");
             for (int level = 0; level < 5; ++level) {
                 text = "eval " + (level % 2 ? double_quoted(text) : single_quoted(text));
             }
             return std::string(b) + " x; " + text;
         }},
        {"a long substitution in a here-document's program",
         [&](auto b, auto a) {
             return std::string(b) + " x; <<'E' $(: " + repeat("a", 300) + ")bash\n" + std::string(a) + " x\nE";
         }},
        {"a command's many here-documents, read once",
         [&](auto b, auto a) {
             return std::string(b) + " x; " + repeat("<<E $(:) ", 2000) + "sh\n" + std::string(a) + " x\nE\n";
         }},
        {"a command's many here-documents, its program after a long substitution",
         [&](auto b, auto a) {
             return std::string(b) + " x; V=" + std::string(5000, 'a') + " " + repeat("<<E $(:) ", 6) + "exec -a $(: " +
                    std::string(300, 'a') + ") sh <<E\n" + repeat("E\n", 6) + std::string(a) + " x\nE\n";
         }},
        {"braces making many words",
         [&](auto b, auto a) { return std::string(b) + " x; {" + std::string(a) + ",x}" + repeat("{,a}", 10) + " f"; }},
        {"defaults nested deep",
         [&](auto b, auto a) {
             return std::string(b) + " x; " + repeat("${U-", 16) + std::string(a) + repeat("}", 16) + " f";
         }},
        {"functions searched for their calls",
         [&](auto b, auto a) {
             std::string line = std::string(b) + " x; ";
             for (int g = 0; g < 16; ++g) line += "g" + std::to_string(g) + "(){ $1;};";
             return line + "f(){ ${1-" + std::string(a) + "} x;};f;f y";
         }},
        {"lines that may end bodies in substitutions",
         [&](auto b, auto a) {
             // In a body, sixty words, each beginning the next, and lines that every one of them
             // begins.
             std::string line = std::string(b) + " x; echo $(cat <<v\n";
             for (std::size_t d = 1; d <= 60; ++d) line += "$(cat <<" + std::string(d, 'w') + "\n";
             line += repeat(std::string(70, 'w') + ")\n", 60);
             return line + "v)\n" + std::string(a) + " x";
         }},
        {"long words",
         [&](auto b, auto a) {
             return std::string(b) + " x; y " + repeat("a", 300) + "'b c'" + repeat("d", 300) + " ; " + std::string(a) +
                    " x";
         }},
    };
    const auto runs = [](const std::string& line, std::string_view program) {
        const auto list = parse(line, false);
        return std::any_of(list.begin(), list.end(), [&](const ParsedCommand& c) { return c.command == program; });
    };
    for (const auto& [bound, line] : bounds) {
        EXPECT_TRUE(runs(line("rm", "true"), "rm")) << bound << ": before";
        EXPECT_TRUE(runs(line("true", "rm"), "rm")) << bound << ": after";
    }
    // Aliases' values are read once the rest is: past the room for work, as words. The room runs
    // out at one command or another as the line grows.
    for (std::size_t n = 200; n <= 240; ++n) {
        const auto line = "shopt -s expand_aliases; alias a='rm x'\na; " + repeat("sudo \"-u\" r ", n) +
                          "x; sh -c \"y" + repeat(" \\\"a\\\"", 5000) + "\"";
        EXPECT_TRUE(runs(line, "rm")) << n;
    }
    // An option cluster longer than the meaning of a word kept may hold any letter: what the
    // short one's reading finds is found.
    const auto declared = [](std::size_t letters) {
        return "declare -" + std::string(letters, 'g') + "n X=Y; X=1; ${Y-rm} x";
    };
    const auto short_line = declared(2);
    const auto long_line = declared(130);
    const auto long_list = parse(long_line, false);
    for (const auto& command : parse(short_line, false)) {
        EXPECT_TRUE(std::any_of(long_list.begin(), long_list.end(),
                                [&](const ParsedCommand& c) { return c.command == command.command; }))
            << command.command;
    }
}

// A line whose reading takes more work than its room (shells' command texts in here-strings in
// quotes, each level's words read again by the levels around it) is read as words past that
// point: each word of the line, as a shell may mean it at any depth of quoting, names a program.
TEST(ShBoundedWork, ALineThatUsesUpItsRoomIsReadAsWords) {
    const auto line = repeat("sh -c \"sh <<< \"${x:-", 400) + "$'\\162m' x" + repeat("}\"\"", 400) + "; r{m,} x";
    testing::RecordingObserver seen;
    const auto list = parse(line, false, &seen);
    EXPECT_TRUE(has_diagnostic(seen, "ERROR line read as words: its reading used up its room"));
    EXPECT_NE(std::find(list.begin(), list.end(), ParsedCommand{"rm", 0}), list.end());
    // The words add each name once.
    const auto words = std::find(list.begin(), list.end(), ParsedCommand{"rm", 0});
    for (auto it = words; it != list.end(); ++it) EXPECT_EQ(std::find(list.begin(), it, *it), it) << it->command;
    EXPECT_LE(seen.steps + seen.bytes_scanned, 300 * line.size() + (1 << 20));
}

// A shell's text read twice (as written, and with a backslash the calling shell keeps before an
// expansion left out) keeps the text as written whole where the room runs out on the way.
TEST(ShBoundedWork, AShellTextReadTwiceKeepsItsTextWhereTheRoomRunsOut) {
    for (int args = 240; args <= 260; ++args) {
        const auto line = "W=" + std::string(3000, 'w') + "; printf '#" + std::string(200, 'A') + "%s\\n' " +
                          repeat("1 ", args) + "| sh; Y=id; sh -c \"\\\\\\$Y; \\$W; a=r; b=m; \\$a\\$b" +
                          repeat(" x", 300) + "\"";
        const auto list = parse(line, false);
        ASSERT_FALSE(list.empty()) << args;
        for (const auto& c : list) EXPECT_FALSE(c.command.empty()) << args;
    }
}

// The tokens that stand for substitutions read already are the walk's own: text that spells one
// in a line, or in a text built from it, is the substitution it is.
TEST(ShBoundedWork, ALineCannotSpellASubstitutionToken) {
    EXPECT_EQ(commands(parse("echo $(id); $(\x01" "0) x; sh -c \"\\$(\x01" "0) y\"", false)),
              "id:0, echo:1, \x01" "0:0, $(\x01" "0):1, x:0, sh:2, \x01" "0:0, $(\x01" "0):1, y:0");
    // A token escaped in a text built from its chunk stays whole: what it stands for is what the
    // backslash escapes the first character of.
    EXPECT_EQ(commands(parse("sh -c \"\\\\$(id) x\"", false)), "id:0, sh:2, $(id):1");
}

// A script that a process substitution prints is read once, by the command that names it as its
// script file: a chain of them costs work and memory that grow like the chain, and scripts quoted
// in the scripts that print them are read to the innermost within the line's room.
TEST(ShBoundedWork, ScriptsPrintedIntoAFileAreReadOnce) {
    const auto chain = [](std::size_t n) { return repeat("source <(echo 'rm x');. <(printf 'rm x');", n); };
    const auto list = parse(chain(100), false);
    EXPECT_EQ(std::count(list.begin(), list.end(), ParsedCommand{"rm", 1}), 200);
    const auto once = cost(chain(100));
    const auto twice = cost(chain(200));
    EXPECT_LE(twice.work, once.work * 21 / 10);
    EXPECT_LE(twice.memory, once.memory * 21 / 10 + 65536);
    // Each level single-quoted in the one around it.
    std::string line = "rm x";
    for (int level = 0; level < 6; ++level) {
        std::string quoted = "'";
        for (const char c : line) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line = (level % 2 ? "sh <(echo " : "source <(echo ") + quoted + "')";
    }
    testing::RecordingObserver seen;
    const auto nested = parse(line, false, &seen);
    EXPECT_EQ(std::count(nested.begin(), nested.end(), ParsedCommand{"rm", 1}), 1) << line;
    EXPECT_FALSE(has_diagnostic(seen, "ERROR line read as words: its reading used up its room"));
}

// Levels past counting, each read without recursion: the reading fits a small stack.
TEST(ShBoundedWork, AHundredThousandLevelsOnASmallStack) {
    struct Shape {
        const char* open;
        const char* close;
    };
    static const Shape kShapes[] = {{"sh -c \"$(", ")\""}, {"$(", ")"},       {"if a; then ( ", " ); fi"},
                                    {"cat <<E\n$(", ")\nE\n"}, {"sudo sh -c ", ""}, {"echo \"$(", ")\""}};
    struct Run {
        const Shape* shape;
        bool rm = false;
    };
    for (const Shape& shape : kShapes) {
        Run run{&shape};
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, std::size_t{1} << 20);
        pthread_t thread;
        ASSERT_EQ(pthread_create(
                      &thread, &attr,
                      [](void* arg) -> void* {
                          auto& r = *static_cast<Run*>(arg);
                          const auto line = repeat(r.shape->open, 100000) + "rm x" + repeat(r.shape->close, 100000);
                          const auto list = parse(line, false);
                          r.rm = std::find(list.begin(), list.end(), ParsedCommand{"rm", 1}) != list.end();
                          return nullptr;
                      },
                      &run),
                  0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
        EXPECT_TRUE(run.rm) << shape.open;
    }
}

}  // namespace
}  // namespace zanthagent::cmdparsers::sh
