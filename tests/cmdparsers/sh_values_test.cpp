// The values a command line gives its variables: a program's word that refers to them is read with
// each value the line may give, as bash expands it, besides as written. Each source of values, each
// expansion form, the values only running tells, and lines that only print or compare the values.
#include <gtest/gtest.h>

#include "cmdparsers/sh/driver.h"
#include "tree_outline.h"

namespace zanthagent::cmdparsers::sh {
namespace {

TEST(ShValues, EachSourceGivesItsValues) {
    testing::expect_commands(&parse, false, {
        // Assignments, in the shell that runs them, in a command's environment, and by the builtins that declare.
        {"X=rm; $X x", "$X:1, rm:1"},
        {"X='r m'; $X; \"$X\" x", "$X:0, r:1, \"$X\":1, r m:1"},
        {"X=rm; export X; sh -c '$X x'", "export:1, sh:2, $X:1, rm:1"},
        {"declare X=rm; $X x", "declare:1, $X:1, rm:1"},
        {"readonly X=rm; typeset Y=id; $X; $Y", "readonly:1, typeset:1, $X:0, rm:0, $Y:0, id:0"},
        {"declare -a X=(rm x); ${X[@]}", "declare:2, ${X[@]}:0, rm:1"},
        {"X=rm sh -c '$X x'", "sh:2, $X:1, rm:1"},
        // Flow-insensitive: what it held before and what "+=" makes of it.
        {"X=rm; X+=dir; $X", "$X:0, rmdir:0, rm:0"},
        // A loop's words, a here-string read, positional parameters set, a function's call words.
        {"for X in ls rm; do $X x; done", "$X:1, rm:1, ls:1"},
        {"read X <<< rm; $X x", "read:1, $X:1, rm:1"},
        {"read -r X <<< \"r m\"; $X", "read:2, $X:0, r:1"},
        {"set -- rm x; $1 $2; \"$@\"; $*", "set:3, $1:1, rm:1, \"$@\":0, rm:1, $*:0, rm:1"},
        {"f() { $1 x; }; f rm; f id", "$1:1, id:1, rm:1, f:1, f:1"},
        {"f() { \"$@\"; }; f rm x; f", "\"$@\":0, rm:1, f:2, f:0"},
        // printf -v, a shell's "$0" and parameters, values in eval's text, known values beside others.
        {"printf -v X rm; $X x", "printf:3, $X:1, rm:1"},
        {"printf -v X 'r%s' m; $X x", "printf:4, $X:1, rm:1"},
        {"sh -c '$0 x' rm", "sh:2, $0:1, rm:1"},
        {"bash -c '\"$@\"' _ rm x", "bash:2, \"$@\":0, rm:1"},
        {"X=rm; eval \"$X x\"", "eval:1, $X:1, rm:1"},
        {"X=$(id); X=rm; $X x", "id:0, $X:1, rm:1"},
        // A shell a value names reads the script the line gives it.
        {"X=sh; echo 'rm x' | $X", "echo:1, $X:0, sh:0, rm:1"},
        {"X=sh; $X <<< 'rm x'", "$X:0, sh:0, rm:1"},
        // A value that refers to another.
        {"X=$Y; Y=rm; $X x", "$X:1, rm:1"},
    });
}

// A value only running tells leaves the word as written alone.
TEST(ShValues, ValuesOnlyRunningTellsGiveNoReading) {
    testing::expect_commands(&parse, false, {
        {"X=$(id); $X", "id:0, $X:0"},
        {"read -a X <<< rm; $X", "read:2, $X:0"},
        {"read X Y <<< 'rm x'; $X", "read:2, $X:0"},
        {"for X; do $X; done", "$X:0"},
        {"set -- rm; shift; $1", "set:2, shift:0, $1:0"},
    });
}

TEST(ShValues, EachExpansionFormReadsTheValues) {
    testing::expect_commands(&parse, false, {
        // Case changes, substrings, removal of a prefix or suffix, substitution, indirection, defaults.
        {"X=RM; ${X,,} x; ${X,} y", "${X,,}:1, rm:1, ${X,}:1, rM:1"},
        {"X=rm; ${X^^}; ${X^} y; ${X~~}", "${X^^}:0, RM:0, ${X^}:1, Rm:1, ${X~~}:0, RM:0"},
        {"X=xrmx; ${X:1:2}; ${X: -3:2}; ${X:1:-1}", "${X:1:2}:0, rm:0, ${X: -3:2}:0, rm:0, ${X:1:-1}:0, rm:0"},
        {"X=abrm; ${X#ab}; ${X##*b}", "${X#ab}:0, rm:0, ${X##*b}:0, rm:0"},
        {"X=rmab; ${X%ab}; ${X%%a*}", "${X%ab}:0, rm:0, ${X%%a*}:0, rm:0"},
        {"X=mx; ${X//x/r}", "r}:0, mr:0"},
        {"X=mx; ${X/x/r}", "r}:0, mr:0"},
        {"X=mxm; ${X/#m/r}", "r}:0, rxm:0"},
        {"X=rmx; ${X/%x/}", "}:0, rm:0"},
        {"Y=rm; X=Y; ${!X} x", "${!X}:1, rm:1"},
        {"X=rm; ${X:-ls}; ${X-ls}; ${X:+id}; ${X+id}", "${X:-ls}:0, rm:0, ${X-ls}:0, rm:0, ${X:+id}:0, id:0, ${X+id}:0, id:0"},
        {"X=; ${X:-rm} x", "${X:-rm}:1, rm:1"},
        // Quotes in values; IFS the line sets parts words outside double quotes.
        {"X=$'r\\x6d'; $X x", "$X:1, rm:1"},
        {"X=\"r\"'m'; $X x", "$X:1, rm:1"},
        {"X=r\\m; $X x", "$X:1, rm:1"},
        {"IFS=_; X=rm_x; $X; \"$X\"", "$X:0, rm:1, \"$X\":0, rm_x:0"},
        {"X=rm; r${X:1}; ${X}dir", "r${X:1}:0, rm:0, ${X}dir:0, rmdir:0"},
        // Values glued together; array elements.
        {"a=r;b=m;$a$b x", "$a$b:1, rm:1"},
        {"X=(rm -rf /); \"${X[@]}\"; ${X[*]}; ${X[1]}", "\"${X[@]}\":0, rm:2, ${X[*]}:0, rm:2, ${X[1]}:0, -rf:0"},
        {"X=(rm x); $X", "$X:0, rm:0"},
    });
}

// Values that only stand among a command's arguments run nothing.
TEST(ShValues, ValuesAmongArgumentsRunNothing) {
    testing::expect_commands(&parse, false, {
        {"X=rm; echo $X x", "echo:2"},
        {"X=rm; [ \"$X\" = rm ]", "[:4"},
        {"X=rm; echo \"$X x\"", "echo:1"},
        {"X=(rm x); echo ${X[@]}", "echo:1"},
        {"a=r;b=m;echo $a$b", "echo:1"},
    });
}

}  // namespace
}  // namespace zanthagent::cmdparsers::sh
