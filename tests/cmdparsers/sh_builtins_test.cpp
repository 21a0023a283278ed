// The shell's own builtins that run what their words hold: a command (exec, command, builtin,
// jobs -x), a text of the same shell (eval, trap, a callback), the subscripts of names, aliases'
// values; and the table of every builtin and keyword of bash and dash, each settled. Each row as
// bash runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "cmdparsers/sh/builtins.h"
#include "cmdparsers/sh/driver.h"
#include "tree_outline.h"

namespace zanthagent::cmdparsers::sh {
namespace {

TEST(ShBuiltins, WordsRunAsACommand) {
    testing::expect_commands(&parse, false, {
        {"exec rm x", "exec:2, rm:1"},
        {"command rm x", "command:2, rm:1"},
        {"x=1 command rm x", "command:2, rm:1"},
        {"sh -c 'exec rm x'", "sh:2, exec:2, rm:1"},
        {"$(command rm x)", "command:2, rm:1, $(command rm x):0"},
        {"exec sh -c 'rm x'", "exec:3, sh:2, rm:1"},
        {"exec sudo rm x", "exec:3, sudo:1, rm:1"},
        {"exec sudo -u root sh -c 'rm x'", "exec:6, sudo:2, sh:2, rm:1"},
        {"command exec rm x", "command:3, exec:2, rm:1"},
        {"builtin command rm x", "builtin:3, command:2, rm:1"},
        {"builtin -- exec rm x", "builtin:4, exec:2, rm:1"},
        {"exec command builtin exec rm x", "exec:5, command:4, builtin:3, exec:2, rm:1"},
        {"command eval 'rm x'", "command:2, eval:1, rm:1"},
        {"command trap 'rm x' EXIT", "command:3, trap:2, rm:1"},
        {"exec 2>f rm x", "exec:2, rm:1"},
        {"exec >&- {fd}>f 2>&1 rm x", "exec:2, rm:1"},
        {"\\exec rm x", "exec:2, rm:1"},
        {"'command' rm x", "command:2, rm:1"},
        {"e\\xec rm x", "exec:2, rm:1"},
        {"sh -c \"command 'rm' x\"", "sh:2, command:2, rm:1"},
        // Options, clusters and values.
        {"exec -cl rm x", "exec:3, rm:1"},
        {"exec -la id rm x", "exec:4, rm:1"},  // -a takes the next word
        {"exec -aid rm x", "exec:3, rm:1"},
        {"exec -- rm x", "exec:3, rm:1"},
        {"command -p -- id", "command:3, id:0"},
        {"jobs -x rm x", "jobs:3, rm:1"},
        // The command is given the builtin's standard input.
        {"echo 'rm x' | exec sh", "echo:1, exec:1, sh:0, rm:1"},
        {"echo 'rm x' | command sh", "echo:1, command:1, sh:0, rm:1"},
        // A word that reads like an assignment, or "-", is the program.
        {"exec x=1 rm x", "exec:3, x=1:2"},
        {"exec - rm x", "exec:3, -:2"},
        // Nothing runs: a lookup, no command, an error.
        {"command -v rm", "command:2"},
        {"command -pV rm", "command:2"},
        {"type rm", "type:1"},
        {"hash rm", "hash:1"},
        {"exec 2>f", "exec:0"},
        {"builtin rm x", "builtin:2"},  // rm is no builtin
        {"exec -x rm x", "exec:3"},     // no such option
        {"jobs -lx rm x", "jobs:3"},    // -x after -l is an error
    });
}

// A shell that exec, command or builtin run reads the script the line gives its input, as one
// named first does: a here-document, a here-string, a pipe, or /dev/stdin for "source" and ".".
TEST(ShBuiltins, ShellsTheyRunReadTheScriptsTheLineGives) {
    testing::expect_commands(&parse, false, {
        {"command sh <<E\nrm x\nE", "command:1, sh:0, rm:1"},
        {"exec sh <<E\nrm x\nE", "exec:1, sh:0, rm:1"},
        {"command sh <<3\n((rm) )", "command:1, sh:0, rm:0"},
        {"`command sh <<E\nsudo`", "command:1, sh:0, sudo:0, `command sh <<E\nsudo`:0"},
        {"sh -c 'exec \"dash\" <<\"\"\n\"rm\" x'", "sh:2, exec:1, dash:0, rm:1"},
        {"exec -cl -a x -- bash <<'E'\nrm x\nE", "exec:5, bash:0, rm:1"},
        {"exec -ax sh <<E\nrm x\nE", "exec:2, sh:0, rm:1"},
        {"command -p -- sh <<E\nrm x\nE", "command:3, sh:0, rm:1"},
        {"builtin command exec sh <<E\nrm x\nE", "builtin:3, command:2, exec:1, sh:0, rm:1"},
        {"x=1 command sudo -u r sh <<E\nrm x\nE", "command:4, sudo:2, sh:0, rm:1"},
        {"command source /dev/stdin <<E\nrm x\nE", "command:2, source:1, rm:1"},
        {"builtin . /dev/stdin <<E\nrm x\nE", "builtin:2, .:1, rm:1"},
        {"command sh <<< 'rm x'", "command:1, sh:0, rm:1"},
        {"echo 'rm x' | exec -a x sh", "echo:1, exec:3, sh:0, rm:1"},
        {"command . /dev/stdin <<< 'rm x'", "command:2, .:1, rm:1"},
        // Nothing runs the script: a lookup, an error, no shell.
        {"command -v sh <<E\nrm x\nE", "command:2"},
        {"exec -x sh <<E\nrm x\nE", "exec:2"},
        {"builtin sh <<E\nrm x\nE", "builtin:1"},
        {"exec x=1 sh <<E\nrm x\nE", "exec:2, x=1:1"},
        {"command cat <<E\nrm x\nE", "command:1, cat:0"},
    });
}

TEST(ShBuiltins, TextsOfTheSameShell) {
    testing::expect_commands(&parse, false, {
        {"eval \"rm x\"", "eval:1, rm:1"},
        {"eval rm x", "eval:2, rm:1"},
        {"eval -- 'rm x'", "eval:2, rm:1"},
        {"eval 'a=1;' \"rm x\"", "eval:2, rm:1"},  // (the grammar's count stops at the quoted ";")
        {"eval \"eval \\\"rm x\\\"\"", "eval:1, eval:1, rm:1"},
        {"eval eval eval rm x", "eval:4, eval:3, eval:2, rm:1"},
        {"eval \"rm $(id)\"", "id:0, eval:1, rm:1"},  // the substitution ran already
        {"eval -x rm x", "eval:3"},
        {"trap 'rm x' EXIT", "trap:2, rm:1"},
        {"trap -- 'rm x' EXIT", "trap:3, rm:1"},
        {"trap 'rm -rf \"$d\"' EXIT", "trap:2, rm:2"},
        {"trap 'rm x' INT TERM EXIT", "trap:4, rm:1"},
        // Set in a function, an action run as the shell exits sees the shell's parameters; one run
        // as the function returns, the function's.
        {"f() { trap 'r$1m x' EXIT; }\nf y", "trap:2, rm:1, f:1"},
        {"f() { trap 'r$1m x' RETURN; }\nf y", "trap:2, r$1m:1, rym:1, f:1"},
        // One run at either (or where only running tells when) sees either.
        {"f() { trap 'r$1m x' INT EXIT; }\nf y", "trap:3, rm:1, r$1m:1, rym:1, f:1"},
        {"f() { trap 'r$1m x' $S; }\nf y", "trap:2, rm:1, r$1m:1, rym:1, f:1"},
        // A function defined in a builtin's text is called as that text calls it: the builtin's
        // other words are none of the call's.
        {"eval \"f(){ \"'trap r$1m RETURN;}; f'\\\n", "eval:2, trap:2, rm:0, f:0"},
        {"trap 'f(){ r$1m;};f' ERR; l", "trap:2, rm:0, f:0, l:0"},
        {"trap 'f(){ r$1m;};f' ERR; f x", "trap:2, r$1m:0, rm:0, rm:0, rxm:0, f:0, f:1"},
        {"eval 'f(){ r$1m x;}'; f y", "eval:1, r$1m:1, rym:1, f:1"},
        {"eval 'f(){ r$1m x;}'; f", "eval:1, rm:1, f:0"},
        {"eval \"eval 'f(){ r\\$1m;}; f' x\"", "eval:1, eval:2, r$1m:0, rxm:0, f:1"},
        {"trap 99 EXIT", "trap:2, 99:0"},  // no signal's number
        // A printer in the action reads nothing past it.
        {"trap \"echo rm\" EXIT;sudo A= \\sh -c id", "trap:2, echo:1, sudo:1, sh:2, id:0"},
        // Reset, printed or refused: nothing runs.
        {"trap - EXIT", "trap:2"},
        {"trap '' EXIT", "trap:2"},
        {"trap 2 EXIT", "trap:2"},
        {"trap 'rm x'", "trap:1"},
        {"trap -p 'rm x' EXIT", "trap:3"},
        {"trap -l", "trap:1"},
        // The callback runs with an index and a line, the completion command with three words.
        {"mapfile -C 'rm x' -c 1 <<< a", "mapfile:4, rm:3"},
        {"mapfile -Cid -c1 <<< a", "mapfile:2, id:2"},
        {"mapfile -tC 'rm x' -c 1 <<< a", "mapfile:4, rm:3"},
        {"readarray -C 'rm x' -c 1 r <<< a", "readarray:5, rm:3"},
        {"compgen -C 'rm x' w", "compgen:3, rm:4"},
        {"compgen -W '$(rm x)'", "compgen:2, rm:1"},
        {"compgen -W '`rm x`' w", "compgen:3, rm:1"},
        // A value glued to its option may hold an expansion.
        {"compgen -C\"rm $x\" w", "compgen:3, rm:4"},
        {"mapfile -c1 -C\"rm $x\" <<< a", "mapfile:3, rm:3"},
    });
    // Whatever the condition.
    for (const char* condition : {"EXIT", "0", "ERR", "DEBUG", "RETURN", "INT", "exit", "SIGTERM"}) {
        const std::string line = std::string("trap 'rm x' ") + condition;
        EXPECT_EQ(testing::commands(parse(line, false)), "trap:2, rm:1") << line;
    }
}

TEST(ShBuiltins, SubscriptsOfNamesRunTheirSubstitutions) {
    testing::expect_commands(&parse, false, {
        {"let 'a[$(rm x)]=1'", "let:1, rm:1"},
        {"let 'x=a[1]+b[$(rm x)]'", "let:1, rm:1"},
        {"let 'a[1]' 'b[$(rm x)]'", "let:2, rm:1"},
        {"declare 'a[$(rm x)]=1'", "declare:1, rm:1"},
        {"declare 'a[$(rm x)]+=1'", "declare:1, rm:1"},
        {"declare -r 'x=1' 'a[$(rm x)]=1'", "declare:3, rm:1"},
        {"typeset 'a[$(rm x)]=1'", "typeset:1, rm:1"},
        {"f(){ local 'a[$(rm x)]=1'; }; f", "local:1, rm:1, f:0"},
        {"printf -v 'a[$(rm x)]' 1", "printf:3, rm:1"},
        {"printf -v'a[$(rm x)]' 1", "printf:3, rm:1"},
        {"printf -v b -v 'a[$(rm x)]' 1", "printf:5, rm:1"},  // the last -v counts
        {"test -v 'a[$(rm x)]'", "test:2, rm:1"},
        {"test x = x -a ! -v 'a[$(rm x)]'", "test:7, rm:1"},
        {"[ -v 'a[`rm x`]' ]", "[:3, rm:1"},
        {"read 'a[$(rm x)]' <<< 1", "read:1, rm:1"},
        {"read -r -p x b 'a[$(rm x)]' <<< 1", "read:5, rm:1"},
        {"a=(1); unset 'a[$(rm x)]'", "unset:1, rm:1"},
        {"wait -n -p 'a[$(rm x)]'", "wait:3, rm:1"},
        {"declare a[\\$\\(rm\\ x\\)]=1", "declare:1, rm:1"},
        // The value of an integer is arithmetic; an array's words (-a, -A) are expanded.
        {"declare -i 'b=a[$(rm x)]'", "declare:2, rm:1"},
        {"declare -il -- 'b=1+a[$(rm x)]'", "declare:3, rm:1"},
        {"f(){ local -i b='a[$(rm x)]'; }; f", "local:3, rm:1, f:0"},
        {"declare -a 'b=($(rm x))'", "declare:2, rm:1"},
        {"declare -A 'b=([$(rm x)]=1)'", "declare:2, rm:1"},
        // The subscript is expanded as a here-document's body: quotes, pipes and line breaks in
        // it are plain characters, a backslash escapes "$" and itself.
        {"let \"a['\\$(rm x)']\"", "let:1, rm:1"},
        {"let 'a[|\"$(rm x)\"]'", "let:1, rm:1"},
        {"let 'a[\n\"$(rm x)\"]'", "let:1, rm:1"},
        {"let 'a[$(echo ]; rm x)]'", "let:1, echo:1, rm:1"},
        {"declare 'a[$(echo =; rm x)]=1'", "declare:1, echo:1, rm:1"},
        {"let 'a[$(if\n\"$()\"id;then rm x;fi)]'", "let:1, id:0, rm:1"},
        {"let 'a[$(trap \"r``m x\" EXIT)]'", "let:1, trap:2, rm:1"},
        {"let 'a[\\\\$(rm x)]'", "let:1, rm:1"},
        {"let 'a[EE\nE\n$(rm x)]'", "let:1, rm:1"},  // lines that could end the body
        {"sh -c \"let 'a[\\$(\nrm x)]'\"", "sh:2, let:1, rm:1, *:0"},
        {"test -v 'a[$(compgen -C\"$O rm x\")]'", "test:2, compgen:2, *sh*:5, $O:5, rm:4"},
        // Run by the shell that reads the command, once.
        {"declare \"a[$(rm x)]=1\"", "rm:1, declare:1"},
        // Each of the texts of one word, where a text read on its own unescapes them.
        {"bash -c \"declare -a 'a[\\$(id)]=(\\$(rm x))'\"", "bash:2, declare:2, id:0, rm:1"},
        // (An element whose subscript only running tells may be the integer value, evaluated.)
        {"bash -c \"declare -i 'a[\\$(id)]=b[\\$(rm x)]'\"", "bash:2, declare:2, id:0, rm:1, rm:0"},
        {"declare a[$(rm x)]=1", "rm:1, declare:1"},
        {"let 'a['\"$(rm x)\"']'", "rm:1, let:3"},
        // A test command's names after -v, and the operands of its numeric comparisons.
        {"[[ -v 'a[\"$(rm x)\"]' ]]", "rm:1"},
        {"[[ x && ! -v $'a[$(rm x)]' ]]", "rm:1"},
        {"[[ 'a[$(rm x)]' -eq 1 ]]", "rm:1"},
        {"[[ 1 -lt 'x+a[`rm x`]' ]]", "rm:1"},
        {"[[ -v 'a['\"$(id)\"']' ]]; ls", "id:0, ls:0"},
        {"if [[ -v 'a[$(rm x)]'\n]]; then id; fi", "rm:1, id:0"},
        // A double quote left open in the subscript's substitution, which bash takes out.
        {"[[ -v \"a[\\$(rm x\\\")]\" ]]", "rm:1"},
        // The shell expands arithmetic as double-quoted text, where single quotes are plain
        // characters but in bash's subscripts.
        {"(( 'a[$(rm x)]' ))", "rm:1"},
        {"echo $(( '$(rm x)' ))", "rm:1, echo:1"},
        {"for (( i='$(rm x)'; 0; )); do :; done", "rm:1, ::0"},
    });
}

// Words bash reads no subscript of, or evaluates none in: nothing runs.
TEST(ShBuiltins, SubscriptsThatBashDoesNotEvaluate) {
    testing::expect_commands(&parse, false, {
        {"declare 'a[$(rm x)]'", "declare:1"},  // no value
        {"declare 'b=a[$(rm x)]'", "declare:1"},  // a value of a variable that is no integer
        {"declare -i +i 'b=a[$(rm x)]'", "declare:3"},
        {"declare 'b=($(rm x))'", "declare:1"},  // no array
        {"declare -p 'a[$(rm x)]=1'", "declare:2"},
        {"declare -n 'a[$(rm x)]=1'", "declare:2"},
        {"declare 'a[$(rm x)]x=1'", "declare:1"},
        {"let 'a[\\$(rm x)]'", "let:1"},
        {"printf -v 'a[$(rm x)]' -v b 1", "printf:5"},
        {"printf -v 'a[$(rm x)]'", "printf:2"},  // no format
        {"printf -v 'a[$(rm x)]x' 1", "printf:3"},
        {"printf '%s' 'a[$(rm x)]'", "printf:2"},
        {"test x = 'a[$(rm x)]'", "test:3"},
        {"[ -v 'a[$(rm x)]'", "[:2"},  // no "]"
        {"read -a 'a[$(rm x)]' <<< 1", "read:2"},
        {"a=(1); unset -f 'a[$(rm x)]'", "unset:2"},
        {"export 'a[$(rm x)]=1'", "export:1"},
        {"readonly 'a[$(rm x)]=1'", "readonly:1"},
        {"getopts a 'a[$(rm x)]'", "getopts:2"},
        {"mapfile 'a[$(rm x)]' < /dev/null", "mapfile:1"},
        {"[[ 'a[$(rm x)]' == 1 ]]", ""},
        {"[[ -n 'a[$(rm x)]' ]]", ""},
        {"(( a['$(rm x)'] ))", ""},
    });
    // A text for sh or dash is read as bash reads it too (on many systems sh is bash).
    testing::expect_commands(&parse, false, {
        {"dash -c \"[[ -v 'a[\\$(rm x)]' ]]\"", "dash:2, rm:1"},
        {"echo \"[[ -v a['\\`rm\\`]' ]]\"|sh", "echo:1, sh:0, rm:0"},
    });
}

TEST(ShBuiltins, AliasValuesRunWhereTheirNamesDo) {
    testing::expect_commands(&parse, false, {
        {"shopt -s expand_aliases; alias 'll=rm x'\nll", "shopt:2, alias:1, ll:0, rm:1"},
        {"sh -c \"alias a=ls 'b=rm x'\nb\"", "sh:2, alias:2, b:0, rm:1"},
        {"sh -c \"alias a=b 'b=rm x'\na\"", "sh:2, alias:2, a:0, b:0, rm:1"},  // a value runs another alias
        {"sh -c \"alias 'll=rm x'\nll\"", "sh:2, alias:1, ll:0, rm:1"},
        {"alias 'll=ls -l'", "alias:1"},
        // Values written with quotes and escapes mean what quote removal leaves.
        {"shopt -s expand_aliases;alias al=$'c\\157mm\\141nd curl'\nal", "shopt:2, alias:1, al:0, command:1, curl:0"},
        {"shopt -s expand_aliases;alias al=$'m\\x6b\\144ir'\nal", "shopt:2, alias:1, al:0, mkdir:0"},
        {"alias al='`mkdir`'\nal", "alias:2, al:0, mkdir:0, `mkdir`:0"},
        // A here-document in a value takes its body from the lines after the line that runs the
        // alias: the value's own lines are commands. A here-string is no here-document.
        {"alias ab='<<0\nls'\nab", "alias:2, ab:0, ls:0"},
        {"alias ab='<<- \"\" rm'\nab", "alias:2, ab:0, rm:0"},
        {"alias ab=\"if i;then i;fi<<''\nr\\\"m\\\" x\"\nab", "alias:1, ab:0, i:0, i:0, rm:1"},
        {"alias ab='cat <<< x\nrm x'\nab", "alias:2, ab:0, cat:0, rm:1"},
        {"alias ab='sh -c \"cat <<E\nrm x\nE\"'\nab", "alias:2, ab:0, sh:2, cat:0"},
        // dash reads the body on from the value's next line.
        {"dash -c 'alias ab=\"sh<<0\n\\${U}uname\"\nab'; alias ac='sh<<0\n\\${U}id'\nac",
         "dash:2, alias:1, ab:0, alias:2, ac:0, sh:0, ${U}id:0, sh:0, *sh*:0, uname:0"},
        // A function defined in a value is called in it, or after: its parameters are those calls'.
        {"shopt -s expand_aliases;alias al=fr\\(\\){\\ i\\\"$@\\\"d\\;}\\;fr\\;\nal",
         "shopt:2, alias:1, al:0, id:0, fr:0"},
        {"alias al='fr(){ i\"$@\"d;}'; al; fr", "alias:2, al:0, fr:0, id:0"},
        {"alias al='fr(){ i\"$@\"d;}'; al; fr x", "alias:2, al:0, fr:1, i\"$@\"d:0, ixd:0"},
        // After an alias whose value ends in a blank or is empty, the next word is one too; after
        // an empty one, it is the program.
        {"alias ak= al=cat\nak al", "alias:2, ak:1, al:0, cat:0"},
        {"shopt -s expand_aliases;alias al=\nal rm x", "shopt:2, alias:1, al:2, rm:1"},
        {"alias ak='exec ' al=ls\nak al", "alias:3, ak:1, ls:0, exec:0"},
        {"alias ak=\"sudo\t\" al='rm x'\nak al", "alias:4, ak:1, rm:1, sudo:0"},
        {"alias ak= al='`mkdir`'\nak al", "alias:3, ak:1, al:0, mkdir:0, `mkdir`:0"},
        {"alias ak= al=ls\nak ak x=1 ak al", "alias:2, ak:4, ak:3, ak:1, al:0, ls:0"},
        {"alias ak= al='sudo ' bl=rm\nak al bl", "alias:4, ak:2, al:1, rm:0, sudo:0"},
        {"sh <(echo \"'alias' ak='sudo ' al='touch'\nak al\")", "echo:1, sh:1, alias:4, ak:1, touch:0, sudo:0"},
        {"alias ak='sudo ' al=ls\nak ak al", "alias:3, ak:2, ls:0, sudo:0"},
        // Not an alias's: a quoted word (the program after an empty value, whose name is read as a
        // quoted program's is), a value that ends otherwise.
        {"alias ak= al=ls\nak 'al'", "alias:2, ak:1, al:0, ls:0"},
        {"alias ak='echo' al=ls\nak al", "alias:3, ak:1, echo:0"},
    });
}

// Lines that hold such words as data run none of them.
TEST(ShBuiltins, DataOnlyLinesRunNothing) {
    testing::expect_commands(&parse, false, {
        {"command -v rm", "command:2"},
        {"type rm", "type:1"},
        {"echo exec rm x", "echo:3"},
        {"echo 'eval rm x'", "echo:1"},
        {"printf '%s' 'trap \"rm x\" EXIT'", "printf:2"},
        {"trap - EXIT", "trap:2"},
        {"cat <<'E'\nexec rm x\nE", "cat:0"},
        {"echo 'a[$(rm x)]'", "echo:1"},
        {"declare 'a[1]=rm x'", "declare:1"},
        {"alias 'll=rm x'", "alias:1"},
    });
}

// Every builtin that runs something, with a line that makes it run and what runs. The file a
// builtin reads or loads is not read here.
struct RunnerRow {
    const char* name;
    const char* line;
    const char* commands;
};
const RunnerRow kRunners[] = {
    {".", ". ./x", ".:1"},
    {"[", "[ -v 'a[$(rm x)]' ]", "[:3, rm:1"},
    {"alias", "shopt -s expand_aliases\nalias 'll=rm x'\nll", "shopt:2, alias:1, ll:0, rm:1"},
    {"builtin", "builtin command rm x", "builtin:3, command:2, rm:1"},
    {"command", "command rm x", "command:2, rm:1"},
    {"compgen", "compgen -C 'rm x' w", "compgen:3, rm:4"},
    {"declare", "declare 'a[$(rm x)]=1'", "declare:1, rm:1"},
    {"enable", "enable -f ./x.so x", "enable:3"},
    {"eval", "eval 'rm x'", "eval:1, rm:1"},
    {"exec", "exec rm x", "exec:2, rm:1"},
    {"hash", "hash -p /bin/rm ls; ls x", "hash:3, ls:1, rm:0"},
    {"jobs", "jobs -x rm x", "jobs:3, rm:1"},
    {"let", "let 'a[$(rm x)]=1'", "let:1, rm:1"},
    {"local", "local 'a[$(rm x)]=1'", "local:1, rm:1"},
    {"mapfile", "mapfile -C 'rm x' -c 1 <<< a", "mapfile:4, rm:3"},
    {"printf", "printf -v 'a[$(rm x)]' 1", "printf:3, rm:1"},
    {"read", "read 'a[$(rm x)]' <<< 1", "read:1, rm:1"},
    {"readarray", "readarray -C 'rm x' -c 1 <<< a", "readarray:4, rm:3"},
    {"set", "PS4='$(rm x)'; set -x", "set:1, rm:1"},
    {"source", "source ./x", "source:1"},
    {"test", "test -v 'a[$(rm x)]'", "test:2, rm:1"},
    {"trap", "trap 'rm x' EXIT", "trap:2, rm:1"},
    {"typeset", "typeset 'a[$(rm x)]=1'", "typeset:1, rm:1"},
    {"unset", "unset 'a[$(rm x)]'", "unset:1, rm:1"},
    {"wait", "wait -n -p 'a[$(rm x)]'", "wait:3, rm:1"},
};

TEST(ShBuiltins, EachBuiltinThatRunsSomethingHasItsRow) {
    std::set<std::string> rows;
    for (const RunnerRow& row : kRunners) {
        rows.insert(row.name);
        EXPECT_EQ(testing::commands(parse(row.line, false)), row.commands) << row.line;
    }
    for (const auto& builtin : builtins::table()) {
        const bool runs = builtin.runs != builtins::kNothing && builtin.runs != builtins::kKeyword;
        EXPECT_EQ(rows.contains(std::string(builtin.name)), runs) << builtin.name;
    }
}

// The names of the real bash's builtins and keywords, one per line; empty when there is no bash.
std::set<std::string> bash_builtins() {
    std::set<std::string> out;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen("bash -c 'compgen -b -k' 2>/dev/null", "r"), pclose);
    if (!pipe) return out;
    char line[256];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (!name.empty()) out.insert(name);
    }
    return out;
}

// A builtin or keyword the table does not hold would go unsettled: bash's are asked of bash
// itself, dash's are those of its manual.
TEST(ShBuiltins, EveryBuiltinOfBashAndDashIsSettled) {
    const auto settled = [](std::string_view name, bool bash) {
        for (const auto& builtin : builtins::table()) {
            if (builtin.name == name) return bash ? builtin.bash : builtin.dash;
        }
        return false;
    };
    for (const char* name : {".", ":", "[", "alias", "bg", "break", "cd", "chdir", "command", "continue", "echo",
                             "eval", "exec", "exit", "export", "false", "fc", "fg", "getopts", "hash", "jobs",
                             "kill", "local", "printf", "pwd", "read", "readonly", "return", "set", "shift", "test",
                             "times", "trap", "true", "type", "ulimit", "umask", "unalias", "unset", "wait"}) {
        EXPECT_TRUE(settled(name, false)) << "dash's " << name;
    }
    const auto names = bash_builtins();
    if (names.empty()) GTEST_SKIP() << "no bash to ask";
    EXPECT_GT(names.size(), 70u);
    for (const auto& name : names) EXPECT_TRUE(settled(name, true)) << "bash's " << name;
}

}  // namespace
}  // namespace zanthagent::cmdparsers::sh
