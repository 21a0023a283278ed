// The values a command line gives its variables: a program's word that refers to them is read with
// each value the line may give, as bash expands it, besides as written. Each source of values, each
// expansion form, the values only running tells, and lines that only print or compare the values.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cmdparsers/sh/driver.h"
#include "tree_outline.h"

namespace zanthagent::cmdparsers::sh {
namespace {

TEST(ShValues, EachSourceGivesItsValues) {
    testing::expect_commands(&parse, false, {
        // Assignments, in the shell that runs them, in a command's environment, and by the builtins that declare.
        {"X=rm; $X x", "$X:1, rm:1"},
        {"X='r m'; $X; \"$X\" x", "$X:0, r:1, *sh*:1, \"$X\":1, :1, r m:1"},
        {"X=rm; export X; sh -c '$X x'", "export:1, sh:2, *sh*:1, $X:1, x:0, rm:1"},
        {"declare X=rm; $X x", "declare:1, $X:1, rm:1"},
        {"readonly X=rm; typeset Y=id; $X; $Y", "readonly:1, typeset:1, $X:0, rm:0, $Y:0, id:0"},
        {"declare -a X=(rm x); ${X[@]}", "declare:2, *sh*:0, ${X[@]}:0, rm:1"},
        {"X=rm sh -c '$X x'", "sh:2, *sh*:1, $X:1, x:0, rm:1"},
        // In a subshell and a substitution, the value ends where they do.
        {"(X=rm); $X x; echo `Y=id`; $Y", "*sh*:1, $X:1, x:0, rm:1, echo:1, *sh*:0, $Y:0, id:0"},
        // "${NAME=word}" assigns where the name is unset; a name nothing gives a value is unset.
        {": ${U=rm}; $U x; X=1; ${V-id$X}", "::1, *sh*:1, $U:1, x:0, rm:1, *sh*:0, ${V-id$X}:0, id:0, id1:0"},
        // "for" assigns only as a reserved word (a here-document's body holds no quotes).
        {"('for X') | echo for Y; $X $Y rm", "for X:0, echo:2, *sh*:2, $X:2, $Y:1, rm:0"},
        {"dash -c \"\\${V} rm|for V\"'N in et\ndo :; done'", "dash:2, *sh*:1, ${V}:1, rm:0, ::0"},
        {"cat <<E\ndon't\nE\nfor X in rm; do $X; done", "cat:0, *sh*:0, $X:0, rm:0"},
        {"x=$((1 << 2)); ((x <<= 1))\nfor X in rm; do $X; done", "*sh*:0, $X:0, rm:0"},
        {"cat <<E\n$(printf -v V id; $V)\nE\ntest -v 'a[$({ printf -vW rm; $W; })]'",
         "printf:3, *sh*:0, $V:0, id:0, cat:0, test:2, printf:2, *sh*:0, $W:0, rm:0"},
        {"x=`echo \\\\`; y=`echo a #b`; time -p for X in rm; do $X; done", "echo:1, echo:1, *sh*:0, $X:0, rm:0"},
        // A here-document's body is text: its quotes pair with nothing, and what it spells assigns
        // nothing, but in the substitutions an expanded one runs.
        {"cat <<E\n'\nE\nprintf -v X rm; $X", "cat:0, printf:3, *sh*:0, $X:0, rm:0"},
        {"cat <<E; cat <<'F'\n'$(printf -v V id; $V)\nE\n\"\nF\nread X <<< rm; $X",
         "printf:3, *sh*:0, $V:0, id:0, cat:0, cat:0, read:1, *sh*:0, $X:0, rm:0"},
        {"bash <<'E'\n'\nE\necho rm | while read V; do $V x; done", "bash:0, \n:0, echo:1, read:1, *sh*:1, $V:1, x:0, rm:1"},
        {"cat <<'E'\nprintf -v X rm\nE\n$X", "cat:0, *sh*:0, $X:0"},
        // A "((" that is no arithmetic is read again as commands, its bodies taken from past it.
        {"((<<E\nfor A in r;do for B in m;do $A$B;done done\nE\n)|d)", "*sh*:0, $A$B:0, r:0, m:0, rm:0, E:0, d:0"},
        {"<<E|((\nif for V in rm;do $V;done then :;fi) )\nE", "*sh*:0, $V:0, rm:0, ::0"},
        // A case pattern's ")" closes no substitution: the loop after the case is one.
        {"\"$(case x in x) :;; esac;for A in rm;do $A;done)\"", "::0, *sh*:0, $A:0, rm:0, \"$(case x in x) :;; esac;for A in rm;do $A;done)\":0"},
        // The bodies follow the line's break outside the substitutions opened after the operator.
        {"cat <<E <(for Y in r\ndo for Z in m\ndo $Y$Z; done; done)\nE",
         "*sh*:0, $Y$Z:0, r:0, m:0, rm:0, cat:1"},
        // "<<" is a shift in arithmetic and a subscript, and text in quotes that run over lines.
        {"((x=1<<2)); a[1<<2]=5\nread X <<< rm; $X a", "read:1, *sh*:1, $X:1, a:0, rm:1"},
        {"echo 'a\nb <<E'\nprintf -v X rm; $X a", "echo:1, printf:3, $X:1, rm:1"},
        // Flow-insensitive: what it held before and what "+=" makes of it.
        {"X=rm; X+=dir; $X", "*sh*:0, $X:0, rmdir:0, rm:0"},
        // A loop's words, a here-string read, positional parameters set, a function's call words.
        {"for X in ls rm; do $X x; done", "*sh*:1, $X:1, x:0, rm:1, ls:1"},
        {"read X <<< rm; $X x", "read:1, *sh*:1, $X:1, x:0, rm:1"},
        {"read -r X <<< \"r m\"; $X", "read:2, *sh*:0, $X:0, r:1"},
        {"read X Y <<< ' r m x '; $X$Y; \"$Y\"", "read:2, *sh*:0, $X$Y:0, r:0, m:1, rm:1, *sh*:0, \"$Y\":0, :0, m x:0"},
        {"read -a X <<< 'rm x'; ${X[@]}; $X", "read:2, *sh*:0, ${X[@]}:0, rm:1, *sh*:0, $X:0, rm:0"},
        {"IFS=_; read X Y <<< 'r_m'; $X", "read:2, *sh*:0, $X:0, *:0"},
        {"mapfile -t X <<< rm; ${X[0]} x; readarray <<< id; $MAPFILE", "mapfile:2, *sh*:1, ${X[0]}:1, x:0, rm:1, readarray:0, *sh*:0, $MAPFILE:0, id:0"},
        {"mapfile X <<< rm; \"${X[0]}\" x", "mapfile:1, *sh*:1, \"${X[0]}\":1, :1, rm\n:1"},
        // Here-documents: the bodies follow the line in order; a quoted delimiter keeps the body as it is.
        {"cat <<A; read X Y <<-'E'\na\nA\n\tr m\n\tE\n$X$Y x", "cat:0, read:2, *sh*:1, $X$Y:1, x:0, r:1, m:1, rm:1"},
        {"Y=rm; read X <<E; $X x\n$Y\nE", "read:1, *sh*:1, $X:1, x:0, rm:1"},
        {"mapfile -t X <<E\nrm\nid\nE\n${X[1]} x", "mapfile:2, *sh*:1, ${X[1]}:1, x:0, id:1"},
        // A loop's input: a here-string or here-document after "done", or what echo pipes into it.
        // (The reader of compound forms takes a variable for a shell that may read the loop's input.)
        {"while read X; do $X x; done <<< rm", "read:1, *sh*:1, $X:1, x:0, rm:1, rm:0"},
        {"echo rm | while read X; do \"$X\" x; done", "echo:1, read:1, *sh*:1, \"$X\":1, :1, rm:1"},
        {"ls \"${U:-$(echo rm | while read X; do $X x; done)}\"", "echo:1, read:1, *sh*:1, $X:1, x:0, rm:1, ls:1"},
        {"echo $()r\"`x`\"m | while read X; do $X x; done", "x:0, echo:3, read:1, *sh*:1, $X:1, x:0, rm:1"},
        {"case a in *) echo rm | while read X; do $X x; done;; esac", "echo:1, read:1, *sh*:1, $X:1, x:0, rm:1"},
        {"if :; then echo rm|while read X; do $X; done; fi", "::0, echo:1, read:1, *sh*:0, $X:0, rm:0"},
        {"if echo rm|while read X; do $X; done then :; fi; while echo id|while read Y; do $Y; done do break; done",
         "echo:1, read:1, *sh*:0, $X:0, rm:0, ::0, echo:1, read:1, *sh*:0, $Y:0, id:0, break:0"},
        // Elements, case attributes, printf -vNAME, in a substitution too.
        {"X[1]=rm; ${X[1]} x; \"${X[@]}\"", "*sh*:1, ${X[1]}:1, x:0, rm:1, *sh*:0, \"${X[@]}\":0, rm:0"},
        {"declare -l X=RM; $X; typeset -u Y; Y=id; $Y", "declare:2, *sh*:0, $X:0, rm:0, RM:0, typeset:2, *sh*:0, $Y:0, ID:0, id:0"},
        {"printf -vX rm; $X x; echo $(printf -v Y id; $Y)", "printf:2, $X:1, rm:1, printf:3, *sh*:0, $Y:0, id:0, echo:1"},
        // A value a subshell gives: the word may be empty where it is read, or name what the value names.
        {"printf -v X id & $X rm; printf -v Y rm & $U $Y x", "printf:3, *sh*:1, $X:1, rm:0, id:1, printf:3, *sh*:2, $U:2, $Y:1, x:0, rm:1"},
        {"set -- rm x; $1 $2; \"$@\"; $*", "set:3, $1:1, rm:1, \"$@\":0, rm:1, $*:0, rm:1"},
        {"f() { $1 x; }; f rm; f id", "$1:1, id:1, rm:1, f:1, f:1"},
        {"f() { \"$@\"; }; f rm x; f", "\"$@\":0, rm:1, f:2, f:0"},
        // A call's words end where the substitution it stands in closes.
        {"$(f(){ $1; }; f rm); { `g()(${1});g id`'`';}", "$1:0, rm:0, f:1, $(f(){ $1; }; f rm):0, ${1}:0, id:0, g:1, `g()(${1});g id`'`':0, `:0"},
        // In a backquoted or double-quoted text, a call's words are what its backslashes leave of them.
        {"f() { $1; }; `f r\\\\m`; `g(){ \"$@\"; }; g \\$'id'`",
         "$1:0, rm:0, f:1, `f r\\\\m`:0, \"$@\":0, id:0, g:1, `g(){ \"$@\"; }; g \\$'id'`:0"},
        {"f() { $1; }; eval \"f \\$'\\\\x72m'; f \\\"i\\\"d\"", "$1:0, id:0, rm:0, eval:1, f:1, f:2"},
        {"`f() { $1; }; : \\\\'; f r\\\\m`", "$1:0, rm:0, ::1, f:1, `f() { $1; }; : \\\\'; f r\\\\m`:0"},
        // A substitution in the words, and a "#" inside a word, end no call's words.
        {"`fv() { \"\\$1\"; }; fv \\$(perl)whoami`", "\"$1\":0, whoami:0, perl:0, fv:1, `fv() { \"\\$1\"; }; fv \\$(perl)whoami`:0"},
        {"f() { $2; }; eval \"f a#b rm\"", "$2:0, rm:0, eval:1, f:2"},
        // A backquote escaped in backquotes is a byte of the quotes it stands in.
        {"f() { $1; }; `: '\\`'; f r\\\\m`", "$1:0, rm:0, ::1, f:1, `: '\\`'; f r\\\\m`:0"},
        {"`f() { $1; }; : $'\\\\''; f r\\\\m`", "$1:0, rm:0, ::1, f:1, `f() { $1; }; : $'\\\\''; f r\\\\m`:0"},
        // shift: each list the line gives, and each of its ends (flow-insensitive).
        {"set -- rm; shift; $1", "set:2, shift:0, $1:0, rm:0"},
        {"f() { shift; $1 x; }; f a rm", "shift:0, $1:1, x:0, rm:1, a:1, f:2"},
        {"f() { s\\hift; $1; }; f a rm; . /dev/stdin <<< $'g(){ sh\\x69ft; $1; }; g b \\x69d'",
         "shift:0, $1:0, rm:0, a:0, f:2, .:1, shift:0, $1:0, id:0, b:0, g:2"},
        {"f() { $2 x; }; f a 2>/dev/null rm", "$2:1, rm:1, f:2"},
        {"f() { $2 x; }; f <(a) rm", "$2:1, rm:1, a:0, f:2"},
        // Calls and bodies in a script the shell sources, and in the shell around it.
        {". <(echo 'f() { $1 x; }; f rm')", "echo:1, .:1, $1:1, rm:1, f:1"},
        // A sourced here-document is a script the line tells: a name it leaves unset is the host's.
        {". /dev/stdin <<\\E\nX=rm; $X$U\nE", ".:1, *sh*:0, $X$U:0, rm:0"},
        // Calls in a sourced here-document's script are read as its expansion leaves them.
        {". /dev/stdin <<E\nf() { \"\\$1\"; }; f r\\\\m\nE", ".:1, \"$1\":0, rm:0, f:1"},
        {"source <(echo 'f() { $1 x; }'); f rm", "echo:1, source:1, $1:1, rm:1, f:1"},
        {"echo 'f() { $2; }; f x rm' | . /dev/stdin", "echo:1, .:1, $2:0, rm:0, f:2"},
        {"source <(echo f\\(\\) \"{ \\$1; }; f rm\")", "echo:2, source:1, $1:0, rm:0, f:1"},
        // printf -v, a shell's "$0" and parameters, values in eval's text, known values beside others.
        {"printf -v X rm; $X x", "printf:3, $X:1, rm:1"},
        {"printf -v X 'r%s' m; $X x", "printf:4, $X:1, rm:1"},
        // Past the last argument a conversion prints nothing.
        {"printf -vX %sr%sm a; $X; printf -v Y %sid; $Y", "printf:3, $X:0, arm:0, printf:3, *sh*:0, $Y:0, id:0"},
        // A backquoted text ends at its backquote, whatever quotes it left open.
        {"echo `'`; printf -v X rm; ((`\"`)); printf -v Y id; $X; $Y",
         ":0, echo:1, printf:3, :0, printf:3, *sh*:0, $X:0, rm:0, *sh*:0, $Y:0, id:0"},
        {"`'\\`x\\`'`; printf -v X rm; $X", "`x`:0, `'\\`x\\`'`:0, printf:3, *sh*:0, $X:0, rm:0"},
        {"sh -c '$0 x' rm", "sh:2, $0:1, rm:1"},
        {"$'sh' -c '$1 x' y rm", "sh:4, $1:1, rm:1"},
        // A word that is only a substitution, read where it prints nothing, is no parameter.
        {"sh -c '$1 x' y $(m) rm; sh -c '$1 y' z $(m)id", "m:0, sh:2, $1:1, rm:1, m:0, sh:2, $1:1, y:0, id:1, rm:1"},
        {"f() { $1 x; }; f $(m) rm", "$1:1, rm:1, m:0, f:2"},
        {"f() { $1 x; }; f `m` rm", "$1:1, rm:1, m:0, f:2"},
        // A call word only running tells leaves the words before it, the list going on with any.
        {"f() { $*; }; f rm $$ x; f $$ id", "$*:0, rm:1, f:3, f:2"},
        {"f() { \"$@\"; }; f rm \"$PWD\"", "\"$@\":0, rm:1, f:2"},
        // A backquoted text's escapes hold in the subshell it holds.
        {"`(f() { $1; }; f \\$(z)rm)`", "$1:0, rm:0, z:0, f:1, `(f() { $1; }; f \\$(z)rm)`:0"},
        // Calls beside a backquoted text with escapes, or holding one in double quotes, keep
        // their words.
        {"f(){ `$1 \\\\x`; }; `f rm`;`:`", "$1:1, rm:1, `$1 \\\\x`:0, f:1, `f rm`:0, ::0, `:`:0"},
        {"f(){ `echo \\\\x; $1`; }; `f rm`; `f wget`",
         "echo:1, $1:0, wget:0, rm:0, `echo \\\\x; $1`:0, f:1, `f rm`:0, f:1, `f wget`:0"},
        {"`f(){ $1 \\\\x; }; f rm`;`f(){ $1 \\\\x; }; f rm`",
         "$1:1, rm:1, f:1, `f(){ $1 \\\\x; }; f rm`:0, $1:1, rm:1, f:1, `f(){ $1 \\\\x; }; f rm`:0"},
        {"f(){ `echo \\\\x; \"$@\"`; }; f rm -rf `echo` x", "echo:1, \"$@\":0, rm:2, `echo \\\\x; \"$@\"`:0, echo:0, f:4"},
        {"f(){ echo \"`\"$@\" \\\\x`\"; }; f \"rm\" -rf", "\"$@\":1, rm:2, echo:1, f:2"},
        // A call spelled in single quotes has the words they hold.
        {"function fw { $2 >({ 'fw ';});};fw x wget '('", "fw :0, $2:1, wget:1, >({ 'fw ';}):0, fw:3"},
        {"f() { $1; }; eval 'f 'rm", "$1:0, *:0, eval:2, f:1"},
        // In an expanded here-document's body quotes are bytes, also where no delimiter ends it.
        {"cat <<E\n'$(f(){ $1;};{ \"'\";}|f \"r\"m)\nE", "$1:0, rm:0, ':0, f:2, cat:0"},
        {"cat <<E\n'$(f(){ $1;};{ \"'\";}|f \"r\"m)", "$1:0, rm:0, ':0, f:2, cat:0"},
        // One in a substitution ends where bash ends it: the call after it is read as a command.
        {"f() { eval \"$1\"; }\nx=$(cat <<E\nbody\nE)\nf \"rm x\"\n", "eval:1, $1:0, rm:1, cat:0, f:1"},
        {"f() { $1; }; eval $'f \\x72m'", "$1:0, *:0, eval:1, f:1"},
        // An eval of what a command prints may set the name it refers to, or leave it unset.
        {"eval l${U}s$(z)", "z:0, eval:1, *sh*:0, l${U}s$(z):0, ls:0"},
        // So does one that may be an eval of any words: the others' values still name the program.
        {"X=perl; $X$IFS${w}eval x; eval \"$(z)\"; $X$V", "*sh*:1, $X$IFS${w}eval:1, perl:2, z:0, eval:1, $(z):0, *sh*:0, $X$V:0, perl:0"},
        {"f() { $1; }; : f\\( f\\ x; f rm", "$1:0, rm:0, ::2, f:1"},
        {"bash -c '\"$@\"' _ rm x", "bash:2, \"$@\":0, rm:1"},
        {"echo '$1 x' | sh -s rm", "echo:1, sh:2, $1:1, rm:1, rm:0"},
        {"echo '$1 x' | sh -s - rm; echo '$1' | bash -s -o pipefail id",
         "echo:1, sh:2, $1:1, rm:1, -:1, echo:1, bash:2, $1:0, id:0, rm:0, -o:2"},
        {"echo '$1' | sh -s -- rm; echo '$1' | sh -s i\"``\"d",
         "echo:1, sh:2, $1:0, rm:0, rm:0, echo:1, sh:2, $1:0, id:0, rm:0, id:0"},
        // Substitutions before its first plain byte print nothing, as they are read.
        {"echo '$1' | d'ash' -s $(id)rm", "echo:1, id:0, dash:2, $1:0, rm:0"},
        {"X=rm; eval \"$X x\"", "eval:1, *sh*:1, $X:1, x:0, rm:1"},
        // A shell reads again the text it expanded: a value's operators, quotes and braces are its
        // own there, but a word's bytes where the shell runs the word as it is.
        {"X='a;rm'; sh -c \"$X\"; eval $X", "sh:2, *sh*:0, $X:0, a;rm:0, a:0, rm:0, eval:1, $X:0, a;rm:0, a:0, rm:0"},
        {"X='{rm,x}'; trap \"$X\" EXIT; Y='a|rm'; bash <<E\n$Y\nE",
         "trap:2, *sh*:0, $X:0, {rm,x}:0, rm:1, bash:0, *sh*:0, $Y:0, a|rm:0, a:0, rm:0"},
        {"X='a;rm'; $X; command $X", "$X:0, a;rm:0, command:1, *sh*:0, $X:0, a;rm:0"},
        {"X='a;rm'; sh -c \"echo $X\"; eval echo \"$X\"", "sh:2, echo:1, a:0, rm:0, eval:2, echo:1, a:0, rm:0"},
        // The reading a printing command feeds is given its output.
        // (Where the line may not have given it yet, the host's value may name a shell too.)
        {"X='sh -s a=b'; eval 'echo rm | $X'", "eval:1, echo:1, *sh*:0, $X:0, sh:2, rm:0, rm:0"},
        // A value that prints itself into a shell is read as text once, not on and on.
        {"eval V=\\'\\''|echo \\\"\\$V\"\\\"\"|sh'; echo $'\\x72m' | sh",
         "eval:1, echo:1, sh:0, *sh*:0, \"$V\":0, :0, ''|echo \\\"\\$V\"\\\"\"|sh:0, echo:1, sh:0, rm:0"},
        // A backslash the calling shell keeps before an expansion escapes the value's first byte.
        {"X=rm; sh -c \\\\$X; sh -c \"\\\\${U}id\"; sh -c \\\\\\$X",
         "sh:2, $X:0, *sh*:0, $X:0, rm:0, sh:2, ${U}id:0, *sh*:0, id:0, sh:2, $X:0"},
        {"X=$(id); X=rm; $X x", "id:0, *sh*:1, $X:1, rm:1, x:0"},
        // A shell a value names reads the script the line gives it.
        {"X=sh; echo 'rm x' | $X", "echo:1, *sh*:0, $X:0, sh:0, rm:1, rm:1"},
        {"X=sh; $X <<< 'rm x'", "$X:0, sh:0, rm:1"},
        // A value that refers to another.
        {"X=$Y; Y=rm; $X x", "$X:1, x:0, rm:1"},
    });
}

// Arrays changed in part (words appended, elements written by number or key, names declared
// associative), references to other variables, and the case attributes: each change may apply to
// each value the name is given, and a form whose meaning only running tells gives any value.
TEST(ShValues, ArraysChangedInPartReferencesAndCaseAttributes) {
    testing::expect_commands(&parse, false, {
        // Words appended: to the list, or to none; in a function defined before the list is given.
        {"A=(); A+=(rm); ${A[@]}", "*sh*:0, ${A[@]}:0, rm:0"},
        {"A=(ls); A+=(rm); ${A[1]} x", "*sh*:1, ${A[1]}:1, rm:1, x:0"},
        {"f() { A+=(rm); }; A=(ls); f; ${A[1]} x", "f:0, *sh*:1, ${A[1]}:1, rm:1, x:0"},
        {"A=(ls); A+=([5]=rm); ${A[5]} x; ${A[@]}", "*sh*:1, ${A[5]}:1, rm:1, x:0, *sh*:0, ${A[@]}:0, rm:0, ls:1, ls:0"},
        // An element written changes each list it may be written to; a word appended to an array
        // goes to its first element.
        {"A=(a rm); A[0]=sudo; ${A[@]}", "*sh*:0, ${A[@]}:0, sudo:0, sudo:1, rm:0, a:1"},
        {"A=(r x); A+=m; $A", "*sh*:0, $A:0, rm:0, r:0"},
        // By number: in a list, a number that only arithmetic tells is any element.
        {"A=([2]=rm); ${A[2]} x", "*sh*:1, ${A[2]}:1, x:0, rm:1"},
        {"declare -a A=([0]=x [1]=rm); ${A[1]}; ${A[-1]}", "declare:2, *sh*:0, ${A[1]}:0, rm:0, *sh*:0, ${A[-1]}:0, rm:0"},
        {"A=(a b); A[k]=rm; ${A[0]} x", "*sh*:1, ${A[0]}:1, x:0, rm:1, a:1"},
        {"A=(ls rm); ${A[i]} x", "*sh*:1, ${A[i]}:1, x:0, rm:1, ls:1"},
        // By key, where the name is associative: keys and words in turn too; the elements and the
        // keys come in an order only running tells.
        {"declare -A M=([k]=rm); ${M[k]} x", "declare:2, *sh*:1, ${M[k]}:1, x:0, rm:1"},
        {"declare -A M; M[k]=rm; ${M[k]} x; $M", "declare:2, *sh*:1, ${M[k]}:1, x:0, rm:1, *sh*:0, $M:0"},
        // (Keys and words in turn may be an indexed array's words: a declaration in a function may
        // run after the list is given.)
        {"typeset -A M=(k rm j ls); ${M[k]} x; ${M[j]}",
         "typeset:2, *sh*:1, ${M[k]}:1, x:0, ls:1, j:1, rm:1, k:1, *sh*:0, ${M[j]}:0, ls:0, j:0, rm:0, k:0"},
        {"f() { declare -A M; }; M+=(ls rm); f; ${!M[@]} x", "declare:2, f:0, *sh*:1, ${!M[@]}:1, *:1"},
        {"f() { local -A M=([k]=rm); ${M[k]} x; }; f", "local:2, *sh*:1, ${M[k]}:1, x:0, rm:1, f:0"},
        {"declare -A M=([a]=ls [b]=rm); ${M[@]}; \"${M[b]}\"",
         "declare:2, *sh*:0, ${M[@]}:0, rm:1, ls:1, *sh*:0, \"${M[b]}\":0, :0, rm:0"},
        {"declare -A M=([rm]=1 [ls]=2); ${!M[@]} x; A=(a rm); ${!A[@]}",
         "declare:2, *sh*:1, ${!M[@]}:1, ls:2, rm:2, *sh*:0, ${!A[@]}:0, 0:1"},
        // References: the variable the value names, by name or element; what is assigned through
        // one is its variable's. "${!R}" is the name; export -n takes the export away.
        {"X=rm; declare -n R=X; $R x", "declare:2, *sh*:1, $R:1, rm:1, x:0, X:1"},
        {"declare -n R; R=X; X=rm; $R x", "declare:2, *sh*:1, $R:1, rm:1, x:0, X:1"},
        {"typeset -n R=X; X=rm; ${R} x", "typeset:2, *sh*:1, ${R}:1, rm:1, x:0, X:1"},
        {"f() { local -n R=$1; $R x; }; X=rm; f X", "local:2, *sh*:1, $R:1, rm:1, x:0, X:1, f:1"},
        {"A=(ls rm); declare -n R=A[1]; $R x", "declare:2, *sh*:1, $R:1, rm:1, x:0, A[1]:1"},
        {"A=(ls rm); declare -n R=A; ${R[1]} x", "declare:2, *sh*:1, ${R[1]}:1, rm:1, x:0"},
        {"declare -n R=X; R=rm; $X x", "declare:2, *sh*:1, $X:1, x:0, rm:1, X:1"},
        {"X=rm; declare -n R=X; ${!R} x", "declare:2, *sh*:1, ${!R}:1, x:0, X:1"},
        {"export -n R=X; X=rm; $R x", "export:2, *sh*:1, $R:1, x:0, X:1"},
        // References that refer to themselves, through each other or not: followed a few levels.
        {"A[j]=rm; typeset -n A; A=A; ${!A} x", "typeset:2, *sh*:1, ${!A}:1, x:0, rm:1, *:1"},
        {"declare -n A=B B=A; ${!A} x; $A y",
         "declare:3, *sh*:1, ${!A}:1, x:0, *:1, A:1, B:1, *sh*:1, $A:1, *:1, A:1, y:0, B:1"},
        // Case attributes, for values that expansions give too; "-c" capitalizes.
        {"X=RM; declare -l Y=$X; $Y x", "declare:2, *sh*:1, $Y:1, rm:1, x:0, RM:1"},
        {"declare -c Y=rM; $Y x", "declare:2, *sh*:1, $Y:1, x:0, Rm:1, rM:1"},
        {"declare -u A; A=(rm); ${A[0]} x", "declare:2, *sh*:1, ${A[0]}:1, x:0, RM:1, rm:1"},
        // A word appended to an element follows each word it may hold.
        {"A=(r); A[0]+=m; ${A[0]} x", "*sh*:1, ${A[0]}:1, m:1, rm:1, x:0, r:1"},
        {"A=(ls x); A[0]+=rm; ${A[@]}", "*sh*:0, ${A[@]}:0, rm:0, lsrm:1, ls:1"},
        {"declare -A M=([k]=r); M[k]+=m; ${M[k]} x", "declare:2, *sh*:1, ${M[k]}:1, m:1, rm:1, x:0, r:1"},
        // Not read exactly: an option only running tells may make a reference; a word appended
        // through a reference, a number only running tells in a list: any value.
        {"declare $o R=X; X=rm; $R", "declare:2, $R:0, X:0, rm:0, *:0"},
        {"X=r; declare -n R=X; R+=m; $X x", "declare:2, *sh*:1, $X:1, x:0, *:1"},
        {"A=([$i]=rm); ${A[0]} x", "*sh*:1, ${A[0]}:1, x:0, *:1"},
        // Among the arguments they run nothing.
        {"A+=(rm); echo ${A[@]}; declare -A M=([k]=rm); echo ${M[k]}", "echo:1, declare:2, echo:1"},
    });
}

// A function's parameters are the words of each of its calls, expanded where the call is: with
// the parameters of the function whose body holds it, through any chain of calls ("$1", "$@",
// "$@" unquoted, "shift"), whatever order the functions are defined in. A call that lies in a body
// may run once a function defined after it is; one outside every body before the definition finds
// no function yet.
TEST(ShValues, ArgumentsFlowThroughEveryChainOfCalls) {
    testing::expect_commands(&parse, false, {
        {"f1() { f0 \"$1\"; }; f0() { $1 x; }; f1 rm", "f0:1, $1:1, rm:1, f1:1"},
        {"f() { g \"$@\"; }; g() { \"$@\"; }; f rm x", "g:1, \"$@\":0, rm:1, f:2"},
        {"f() { g $@; }; g() { $1 x; }; f \"rm -f\"", "g:1, $1:1, rm:1, f:1"},
        {"f() { shift; g \"$@\"; }; g() { $1 x; }; f a rm", "shift:0, g:1, $1:1, x:0, rm:1, a:1, f:2"},
        {"h() { g \"$2\"; }; g() { f \"$1\"; }; f() { $1 x; }; h a rm", "g:1, f:1, $1:1, rm:1, h:2"},
        {"f() { $1 x; }; g() { f \"${1:1}\"; }; g xrm", "$1:1, rm:1, f:1, g:1"},
        {"f() { g \"$1\" \"$X\"; }; g() { $1$2 x; }; X=m; f r", "g:2, $1$2:1, r:1, rm:1, f:1"},
        // Calling itself with its own parameters, shifted.
        {"f() { $1; shift; f \"$@\"; }; f a rm", "$1:0, rm:0, a:0, shift:0, f:1, f:2"},
        // sudo in a body runs the command its parameters name.
        {"g1() { sudo \"$@\"; }; g0() { g1 \"$@\"; }; g0 ls", "sudo:1, $@:0, ls:0, g1:1, g0:1"},
        {"(function g1 { sudo \"$1\"; }; g0() { g1 ${1}; }; g0 \"perl\")", "sudo:1, $1:0, perl:0, g1:1, g0:1"},
        {"f() { sudo \"$1\"; }; f", "sudo:1, f:0"},
        // Where the calling body has none, or the parameters are the shell's.
        {"f() { $1 x; }; g() { f \"$1\"; }; g", "$1:1, x:0, f:1, g:0"},
        {"set -- rm; f() { $1 x; }; f \"$1\"", "set:2, $1:1, rm:1, f:1"},
        {"sh -c 'g() { f \"$1\"; }; f() { $1 x; }; g rm'", "sh:2, f:1, $1:1, rm:1, g:1"},
        // Calls in the body's subshells, substitutions, pipes, loops and eval texts.
        {"g() { echo $(f \"$1\"); }; f() { $1 x; }; g rm", "f:1, echo:1, $1:1, rm:1, g:1"},
        {"g() { while :; do f \"$1\" | cat; done; }; f() { $1 x; }; g rm", "::0, f:1, cat:0, $1:1, rm:1, g:1"},
        {"f() { eval 'g \"$1\"'; }; g() { $1 x; }; f rm", "eval:1, g:1, $1:1, rm:1, f:1"},
        // A chain of calls in the text eval or trap runs, in either order.
        {"eval 'g0() { g1 \"$@\"; }; g1() { \"$@\"; }; g0 rm'", "eval:1, g1:1, \"$@\":0, rm:0, g0:1"},
        {"eval 'g0() { g1 $1; }; g1() { $1; }'; g0 rm", "eval:1, g1:1, $1:0, rm:0, g0:1"},
        {"trap \"g1() { \\\"\\$@\\\"; }; g0() { g1 \\\"\\$@\\\"; }; g0 rm\" EXIT", "trap:2, \"$@\":0, rm:0, g1:1, g0:1"},
        {"eval 'fa() { g1() ($@); g0() (g1 $1); g0 perl; }; fa'", "eval:1, $@:0, perl:0, g1:1, g0:1, fa:0"},
        // The same in backquotes whose escapes make the body (read besides as written, where
        // the call finds no parameters).
        {"x=`g0() { g1 \"$@\"; }; g1() { \"\\$1\"; }; g0 wget`", "g1:1, \"$1\":0, wget:0, :0, g0:1"},
        {"((`g0() (g1 \"$@\")\nfunction g1 { \"\\$1\"; }; g0 wget`))", "g1:1, \"$1\":0, wget:0, :0, g0:1"},
        // Before its definition, outside every body, a call finds no function.
        {"f rm; f() { $1 x; }; f ls", "f:1, $1:1, ls:1, f:1"},
        // A cycle of calls that pass their parameters on gives no list but its calls' from
        // outside it; one that adds a word gives that word too.
        {"f() { \"$@\"; g \"$@\"; }; g() { f \"$@\"; }; f ls", "\"$@\":0, ls:0, g:1, f:1, f:1"},
        {"f() { \"$@\"; g \"$@\"; }; g() { f x \"$@\"; }; f ls", "\"$@\":0, ls:0, x:1, g:1, f:2, f:1"},
        {"f() { g \"$@\"; }; g() { h \"$@\"; }; h() { \"$@\"; f \"$@\"; }; f rm x", "g:1, h:1, \"$@\":0, rm:1, f:1, f:2"},
        // A word of the list with more than one value gives a list for each.
        {"x=rm; f() { \"$@\"; }; f \"$x\" y", "\"$@\":0, :1, rm:1, f:2"},
        {"x=rm; x=ls; set -- \"$x\" y; \"$@\"", "set:3, \"$@\":0, :1, ls:1, rm:1"},
    });
}

// A shell's script given in its input is text the calling shell expanded: a value printed into
// it, or in a here-string or here-document, is read as the shell reads it. Printed elsewhere, it
// runs nothing.
TEST(ShValues, ValuesPrintedOrGivenToAShellAreReadInItsScript) {
    testing::expect_commands(&parse, false, {
        {"X=rm; echo \"$X x\" | sh", "echo:1, sh:0, rm:1"},
        {"X=rm; printf '%s x' \"$X\" | bash", "printf:2, bash:0, rm:1"},
        {"f() { echo \"$1 x\" | sh; }; f rm", "echo:1, sh:0, rm:1, f:1"},
        {"X=rm; sh <<< \"$X x\"", "sh:0, *sh*:1, $X:1, x:0, rm:1"},
        {"X=rm; ( sh ) <<< \"$X x\"", "sh:0, *sh*:1, $X:1, x:0, rm:1"},
        {"X=rm; sh <<E\n$X x\nE", "sh:0, *sh*:1, $X:1, x:0, rm:1"},
        // Where the value may be one or another, the script holds the expansion as written, read
        // with each.
        {"if [ $U ]; then X=ls; else X=rm; fi; echo \"$X x\" | sh", "[:2, echo:1, sh:0, *sh*:1, $X:1, x:0, rm:1, ls:1"},
        {"X=rm; echo \"$X x\" | cat; cat <<< \"$X x\"", "echo:1, cat:0, cat:0"},
    });
}

// A text that the calling shell builds from words with values (eval's words, trap's action, a
// "-c" text) is read as bash reads it once the values are put in, where that differs from the
// words as written: a value in single quotes inside double quotes, after a "$" or a backslash the
// calling shell leaves. A shell that a value names reads the script piped into it, given "-s" too.
TEST(ShValues, TextsBuiltFromValuesAreReadWithTheValuesPutIn) {
    testing::expect_commands(&parse, false, {
        {"X=rm; Y=X; eval \"\\${$Y} x\"", "eval:1, *sh*:1, ${X}:1, x:0, rm:1, ${$Y}:1"},
        {"X=rm; Y=X; eval \"\\$$Y x\"", "eval:1, *sh*:1, $X:1, x:0, rm:1, *sh*:1, $$Y:1"},
        {"X=rm; eval \"\\\\$X x\"", "eval:1, rm:1, $X:1"},
        {"X=rm; trap \"'$X' x\" EXIT", "trap:2, rm:1, $X:1"},
        {"X=rm; bash -c \"'$X' x\"", "bash:2, $X:1, rm:1"},
        {"X=rm; Y=X; bash -c \"\\${$Y} x\"", "bash:2, ${$Y}:1, *sh*:1, ${X}:1, x:0, rm:1"},
        {"S=sh; echo 'rm x' | $S -s", "echo:1, *sh*:1, $S:1, -s:0, sh:1, rm:1, rm:1"},
        // A here-document's body that a shell reads: its quotes are bytes to the calling shell.
        {"X=rm; sh <<E\n'$X' x\nE", "sh:0, $X:1, :1, rm:1"},
        {"X=rm; sh <<E\n\\\\$X x\nE", "sh:0, $X:1,  x:0, rm:1"},
        {"X=rm; cat <<E\n'$X' x\nE", "cat:0"},
        // eval's words are expanded before it runs: an assignment before it surely ran.
        {"X=rm; eval $X x", "eval:2, $X:1, rm:1"},
        // Put in where it stays text.
        {"X=rm; eval \"echo '$X'\"", "eval:1, echo:1, echo:1"},
    });
    // Past the bound on the texts the values make, the text may be any: a name that matches every
    // program's stands for it.
    const auto texts = [](std::size_t values) {
        std::string line = "A=a; A=b; A=c; A=d; ";
        for (std::size_t k = 1; k < values; ++k) line += "B=b" + std::to_string(k) + "; ";
        return line + "B=rm; eval \"'$A'; '$B' x\"";
    };
    const auto names = [](const std::string& line, std::string_view name) {
        const auto list = parse(line, false);
        return std::any_of(list.begin(), list.end(), [&](const ParsedCommand& c) { return c.command == name; });
    };
    EXPECT_TRUE(names(texts(4), "rm"));
    EXPECT_TRUE(names(texts(5), "*"));
}

// A value only running tells leaves the word as written alone.
TEST(ShValues, ValuesOnlyRunningTellsGiveNoReading) {
    testing::expect_commands(&parse, false, {
        {"X=$(id); $X", "id:0, *sh*:0, $X:0"},
        {"read X; $X", "read:1, *sh*:0, $X:0"},
        {"read X <<< $(id); $X", "id:0, read:1, *sh*:0, $X:0"},
        {"mapfile -d , X <<< rm; ${X[0]}", "mapfile:3, *sh*:0, ${X[0]}:0"},
        {"for X; do $X; done", "*sh*:0, $X:0"},
    });
}

TEST(ShValues, EachExpansionFormReadsTheValues) {
    testing::expect_commands(&parse, false, {
        // Case changes, substrings, removal of a prefix or suffix, substitution, indirection, defaults.
        {"X=RM; ${X,,} x; ${X,} y", "${X,,}:1, rm:1, *sh*:1, ${X,}:1, y:0, rM:1"},
        // A parameter's number, with zeros before it; zero alone is $0.
        {"set -- rm; ${0001} x; ${010}; sh -c \"${00} x\" id", "set:2, ${0001}:1, rm:1, ${010}:0, sh:2, ${00}:1, id:1, *sh*:1"},
        {"X=rm; ${X^^}; ${X^} y; ${X~~}", "${X^^}:0, RM:0, *sh*:1, ${X^}:1, y:0, Rm:1, *sh*:0, ${X~~}:0, RM:0"},
        {"X=xrmx; ${X:1:2}; ${X: -3:2}; ${X:1:-1}", "${X:1:2}:0, rm:0, *sh*:0, ${X: -3:2}:0, rm:0, *sh*:0, ${X:1:-1}:0, rm:0"},
        {"X=abrm; ${X#ab}; ${X##*b}", "${X#ab}:0, rm:0, *sh*:0, ${X##*b}:0, rm:0"},
        {"X=rmab; ${X%ab}; ${X%%a*}", "${X%ab}:0, rm:0, *sh*:0, ${X%%a*}:0, rm:0"},
        {"X=mx; ${X//x/r}", "r}:0, mr:0"},
        {"X=mx; ${X/x/r}", "r}:0, mr:0"},
        {"X=mxm; ${X/#m/r}", "r}:0, rxm:0"},
        {"X=rmx; ${X/%x/}", "}:0, rm:0"},
        {"Y=rm; X=Y; ${!X} x", "${!X}:1, x:0, rm:1"},
        {"X=rm; ${X:-ls}; ${X-ls}; ${X:+id}; ${X+id}", "${X:-ls}:0, rm:0, *sh*:0, ${X-ls}:0, ls:0, rm:0, *sh*:0, ${X:+id}:0, id:0, *sh*:0, ${X+id}:0, id:0"},
        // Slices of lists, elements from the end; a substitution in a value read where it prints nothing.
        {"f() { ${@:2} x; \"${@: -1}\"; }; f a rm", "${@:2}:1, rm:1, \"${@: -1}\":0, rm:0, f:2"},
        {"X=(a rm x); ${X[@]:1:2}; ${X[-2]}", "*sh*:0, ${X[@]:1:2}:0, rm:1, *sh*:0, ${X[-2]}:0, rm:0"},
        {"X=$(q)rm; $X x; for Y in i\"``\"d; do $Y; done", "q:0, *sh*:1, $X:1, x:0, rm:1, *sh*:0, $Y:0, id:0"},
        {"X=; ${X:-rm} x", "${X:-rm}:1, rm:1"},
        // Transformations: "@Q" quotes the value, so the quotes are bytes of the name.
        {"X=rm; ${X@Q} x; X='r\\x6d'; ${X@E} y", "${X@Q}:1, 'r\\x6d':1, 'rm':1, *sh*:1, ${X@E}:1, y:0, rm:1"},
        {"X=Rm; ${X@L} x; ${X@U}; ${X@u}", "${X@L}:1, rm:1, *sh*:0, ${X@U}:0, RM:0, *sh*:0, ${X@u}:0, Rm:0"},
        // Quotes in values; IFS the line sets parts words outside double quotes.
        {"X=$'r\\x6d'; $X x", "$X:1, rm:1"},
        {"X=\"r\"'m'; $X x", "$X:1, rm:1"},
        {"X=r\\m; $X x", "$X:1, rm:1"},
        {"IFS=_; X=rm_x; $X; \"$X\"", "$X:0, rm:1, rm_x:0, \"$X\":0, rm_x:0"},
        {"X=rm; r${X:1}; ${X}dir", "r${X:1}:0, rm:0, *sh*:0, ${X}dir:0, dir:0, rmdir:0"},
        // Values glued together; array elements.
        {"a=r;b=m;$a$b x", "$a$b:1, rm:1"},
        {"X=(rm -rf /); \"${X[@]}\"; ${X[*]}; ${X[1]}", "*sh*:0, \"${X[@]}\":0, rm:2, *sh*:0, ${X[*]}:0, rm:2, *sh*:0, ${X[1]}:0, -rf:0"},
        {"X=(rm x); $X", "*sh*:0, $X:0, rm:0"},
        // Brace expansion comes first: each word it makes is read with the values.
        {"X=rm; {$X,-f}", "{$X,-f}:0, rm:1"},
        {"X=m; {r,b}$X x", "{r,b}$X:1, rm:2"},
        {"IFS=%; {rm,-f,a.txt}$IFS", "{rm,-f,a.txt}$IFS:0, rm:2"},
    });
}

// A loop's word or an array's item that the shell splits (an unquoted expansion or substitution, a
// pattern, braces, a quoted list) gives the loop's name each field, and may give none or several,
// so the items after it may take any number from its own on. File names a pattern matches, and a
// substitution's output, only running tells.
TEST(ShValues, WordsSplitIntoFieldsGiveEachField) {
    testing::expect_commands(&parse, false, {
        {"x=\"a rm\"; for v in $x; do $v y; done", "*sh*:1, $v:1, y:0, rm:1, a:1"},
        {"x=\"a rm\"; A=( $x ); for v in \"${A[@]}\"; do $v y; done", "*sh*:1, $v:1, y:0, rm:1, a:1"},
        {"set -- a rm; for v in \"$@\"; do $v y; done", "set:3, *sh*:1, $v:1, y:0, rm:1, a:1"},
        {"x=\"a rm\"; select v in $x; do $v y; done", "*sh*:1, $v:1, y:0, rm:1, a:1"},
        {"for v in {a,rm}; do $v y; done", "*sh*:1, $v:1, y:0, rm:1, a:1"},
        {"IFS=:; x=a:rm; for v in $x; do $v y; done", "*sh*:1, $v:1, a:2, y:0, rm:1, a:1, a:rm:1"},
        // Quoted, or escaped, the word is one field.
        {"x=\"a rm\"; for v in \"$x\"; do $v y; done", "*sh*:1, $v:1, y:0, a:2"},
        {"for v in a\\ rm; do $v; done", "*sh*:0, $v:0, a:1"},
        // Later items shift: by several fields, by none where a name is unset or a substitution
        // prints nothing, or by the file names a pattern matches.
        {"x=\"a b\"; A=( $x rm ); ${A[2]} y", "*sh*:1, ${A[2]}:1, y:0, rm:1, b:1, a:1"},
        {"A=( $u rm ); ${A[0]} y", "*sh*:1, ${A[0]}:1, y:0, rm:1"},
        {"A=( `ls` rm ); ${A[0]} y", "ls:0, *sh*:1, ${A[0]}:1, y:0, rm:1"},
        {"A=( $(ls) rm ); ${A[1]} y", "ls:0, *sh*:1, ${A[1]}:1, y:0, rm:1"},
        {"A=( * rm ); ${A[1]} y", "*sh*:1, ${A[1]}:1, y:0, rm:1"},
        {"A=( \"${B[@]}\" rm ); ${A[0]} y", "*sh*:1, ${A[0]}:1, rm:1, y:0"},
        {"B=(a rm); A=( \"${B[@]}\" ); ${A[1]} y", "*sh*:1, ${A[1]}:1, y:0, rm:1, a:1"},
        {"A=(ls); x=\"a b\"; A+=( $x rm ); ${A[3]} y", "*sh*:1, ${A[3]}:1, rm:1, b:1, a:1, y:0"},
        // An element written by number past such an item may be any of them, and may come first.
        {"x=\"a b\"; A=( $x [1]=ls rm ); ${A[2]} y", "*sh*:1, ${A[2]}:1, rm:1, ls:1, b:1, a:1, y:0"},
        {"A=( $u b [0]=rm ); ${A[@]}", "*sh*:0, ${A[@]}:0, b:1, rm:1"},
        // Before such an item the numbers hold; an element that has a value of more than one
        // reading is each of them in the list.
        {"x=ls; A=( rm $x ); ${A[0]} y", "*sh*:1, ${A[0]}:1, y:0, rm:1"},
        {"x=rm; A=(\"$x\" b); ${A[@]}", "*sh*:0, ${A[@]}:0, b:0, rm:1"},
        // A substitution's output is no value: arithmetic reads nothing of it, and a loop over it
        // runs only what else it names.
        {"A=( $(ls) ); (( A[0] ))", "ls:0"},
        {"V=( $(cmd) ); for v in \"${V[@]}\"; do $v x; done", "cmd:0, *sh*:1, $v:1, x:0"},
        {"x=\"r*\"; for v in $x; do $v; done", "*sh*:0, $v:0"},
        // A list that holds its own elements is read to a few levels; deeper, any.
        {"A=( \"${A[@]}\" rm ); \"${A[@]}\"", "*sh*:0, \"${A[@]}\":0, rm:0, rm:1, rm:2, rm:3, *:5"},
        // So are the words "set --" makes the parameters, and "shift" may drop any of a word's
        // first fields.
        {"x=\"a rm\"; set -- $x; $2 y", "set:2, $2:1, y:0, rm:1, a:1"},
        {"n=\"numactl -i\"; set -- $n rm; \"$@\"", "set:3, \"$@\":0, rm:0, numactl:2"},
        {"x=\"a b\"; set -- $x; shift; \"$@\" y", "set:2, shift:0, \"$@\":1, b:1, y:0, a:2"},
        // Fields only printed run nothing.
        {"x=\"a rm\"; for v in $x; do echo $v; done", "echo:1"},
        {"x=\"a rm\"; A=( $x ); echo \"${A[@]}\"; : ${A[1]}", "echo:1, ::1"},
    });
}

// Each bound on kept values, with the program's value just within it and just past it. Within,
// the program is named as it is; past, what the bound left out is any text, and a name that is a
// pattern matching the program stands for it ("*", "r*"): never no name.
TEST(ShValues, PastEachBoundWhatWasLeftOutMayBeAnyName) {
    const auto values = [](std::size_t others, std::string_view last) {
        std::string out;
        for (std::size_t k = 0; k < others; ++k) out += "X=a" + std::to_string(k) + "; ";
        return out + "X=" + std::string(last) + "; ";
    };
    const auto chain = [](std::size_t n) {
        std::string out = "A0=rm;";
        for (std::size_t k = 1; k <= n; ++k) out += " A" + std::to_string(k) + "=$A" + std::to_string(k - 1) + ";";
        return out + " $A" + std::to_string(n) + " x";
    };
    const auto calls = [](std::size_t others) {
        std::string out = "f() { $1 x; };";
        for (std::size_t k = 0; k < others; ++k) out += " f a" + std::to_string(k) + ";";
        return out + " f rm";
    };
    const auto alternatives = [](std::size_t y_values) {
        std::string out = "X=r; X=a; X=b; X=c; Y=m;";
        for (std::size_t k = 1; k < y_values; ++k) out += " Y=" + std::to_string(k) + ";";
        return out + " $X$Y x";
    };
    const auto ifs = [](std::size_t others) {
        std::string out;
        for (std::size_t k = 0; k < others; ++k) out += "IFS=" + std::string(1, static_cast<char>('a' + k)) + "; ";
        return out + "IFS=_; X=rm_x; $X";
    };
    const auto spent = [](std::size_t before) {
        // A substitution on a long value costs its length squared: two spend the line's work.
        std::string out = "X=" + std::string(250, 'a') + "; ";
        for (std::size_t k = 0; k < before; ++k) out += "${X//b/c}; ";
        return out + "${X//a/}rm x";
    };
    const auto loops = [](std::size_t n) {
        std::string out;
        for (std::size_t k = 0; k < n; ++k) out += "while read a; do ";
        out += "$a x; ";
        for (std::size_t k = 1; k < n; ++k) out += "done; ";
        return out + "done <<< rm";
    };
    struct Row {
        const char* bound;
        std::string within;
        std::string past;
    };
    const std::vector<Row> rows = {
        {"values per name", values(7, "rm") + "$X x", values(8, "rm") + "$X x"},
        {"length of a value", "X=" + std::string(1022, 'a') + "rm; ${X: -2} x",
         "X=" + std::string(1023, 'a') + "rm; ${X: -2} x"},
        {"length of an appended value", "X=" + std::string(1000, 'a') + "; X+=" + std::string(22, 'a') + "rm; ${X: -2}",
         "X=" + std::string(1000, 'a') + "; X+=" + std::string(23, 'a') + "rm; ${X: -2}"},
        {"values referring to values", chain(3), chain(4)},
        {"readings of a word", alternatives(4), alternatives(5)},
        {"calls of a function", calls(7), calls(8)},
        {"length of the calls' words", "f() { $2 x; }; f " + std::string(1020, 'a') + " rm",
         "f() { ${1: -2} x; }; f " + std::string(1023, 'a') + "rm"},
        {"bytes a call's words are read from", "f() { $2 x; }; f a" + std::string(4093, ' ') + "rm",
         "f() { $2 x; }; f a" + std::string(4094, ' ') + "rm"},
        {"bytes of a call's words in eval's text", "f() { $2 x; }; eval \"f a" + std::string(4093, ' ') + "rm\"",
         "f() { $2 x; }; eval \"f a" + std::string(4094, ' ') + "rm\""},
        {"a call's words cut inside a substitution", "f() { $2 x; }; f a" + std::string(4080, ' ') + "r`true`m",
         "f() { $2 x; }; f a" + std::string(4091, ' ') + "r`true`m"},
        {"a parameter's number past the shell's numbers", "set -- rm; ${01} x", "set -- rm; ${10000000000000000001} x"},
        {"length of the positional parameters", "set -- " + std::string(1022, 'a') + " rm; $2 x",
         "set -- " + std::string(1023, 'a') + " rm; $2 x"},
        {"values of IFS", ifs(2), ifs(3)},
        {"a value of IFS only running tells", "IFS=1; X=rm; $X x", "IFS=$((1)); X=rm; $X x"},
        {"a list given to IFS", "IFS=a; X=rm; $X x", "IFS=(a); X=rm; $X x"},
        {"IFS given a value where the printed script opens", "printf '{ IFS= X=rm;$X;}' | sh",
         "printf \"{ IFS=\"'X=rm;$X;}' | sh"},
        {"a value matched by a pattern", "X=" + std::string(253, 'a') + "rm; ${X##*a} x",
         "X=" + std::string(254, 'a') + "rm; ${X##*a} x"},
        {"the line's work", spent(0), spent(1)},
        {"elements kept by their number", "X=([63]=rm); ${X[63]} x", "X=([64]=rm); ${X[64]} x"},
        {"the reading spent on loops looking for their end", loops(10), loops(500)},
    };
    const auto names = [](const std::vector<ParsedCommand>& list, bool pattern) {
        return std::any_of(list.begin(), list.end(), [&](const ParsedCommand& c) {
            const std::string name(c.command);
            return pattern ? name != "rm" && fnmatch(name.c_str(), "rm", 0) == 0 : name == "rm";
        });
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(names(parse(row.within, false), false)) << row.bound << ": " << row.within;
        EXPECT_TRUE(names(parse(row.past, false), true)) << row.bound << ": " << row.past;
    }
}

// The bounds on arrays changed in part and on references, with the program's value just within
// each and just past it: within, the program is named as it is; past, by rm where it still begins
// the words, else by a pattern that matches it.
TEST(ShValues, PastTheBoundsOfArraysAndReferencesTheProgramIsStillNamed) {
    const auto element = [](std::size_t others) {
        std::string out = "declare -A M; ";
        for (std::size_t k = 0; k < others; ++k) out += "M[k]=a" + std::to_string(k) + "; ";
        return out + "M[k]=rm; ${M[k]} x";
    };
    const auto appends = [](std::size_t others) {
        std::string out = "A=(); ";
        for (std::size_t k = 0; k < others; ++k) out += "A+=(a" + std::to_string(k) + "); ";
        return out + "A+=(rm); ${A[@]} x";
    };
    const auto chain = [](std::size_t n) {
        std::string out = "X=rm; declare -n R0=X;";
        for (std::size_t k = 1; k <= n; ++k) out += " declare -n R" + std::to_string(k) + "=R" + std::to_string(k - 1) + ";";
        return out + " $R" + std::to_string(n) + " x";
    };
    struct Row {
        const char* bound;
        std::string within;
        std::string past;
    };
    const std::vector<Row> rows = {
        {"values of an element", element(6), element(7)},
        // Three appends make eight lists; past them, the words each list may begin with.
        {"lists an array changed in part may be", appends(2), appends(3)},
        {"words a changed list may begin with", appends(7), appends(8)},
        {"references followed", chain(2), chain(3)},
        {"length of a list changed", "A=(" + std::string(1020, 'a') + "); A[1]=rm; ${A[@]:1} x",
         "A=(" + std::string(1030, 'a') + "); A[1]=rm; ${A[@]:1} x"},
    };
    for (const auto& row : rows) {
        const auto within = parse(row.within, false);
        EXPECT_TRUE(std::any_of(within.begin(), within.end(), [](const ParsedCommand& c) { return c.command == "rm"; }))
            << row.bound << ": " << row.within;
        const auto past = parse(row.past, false);
        EXPECT_TRUE(std::any_of(past.begin(), past.end(), [](const ParsedCommand& c) {
            return fnmatch(std::string(c.command).c_str(), "rm", 0) == 0;
        })) << row.bound << ": " << row.past;
    }
}

// A name has no value where the word may be read before an assignment of it runs: before it,
// after it in a subshell or another shell, past a command that may take the value away. Only the
// commands that begin a text, one after the other, surely assign.
TEST(ShValues, ANameMayBeUnsetWhereNoAssignmentSurelyRanBefore) {
    testing::expect_commands(&parse, false, {
        {"$V touch x; V=a", "*sh*:2, $V:2, touch:1, a:2"},
        {"(V=a); ${V}touch x", "*sh*:1, ${V}touch:1, touch:1, atouch:1"},
        {"f() { V=a; }; $V touch", "*sh*:1, $V:1, touch:0, a:1"},
        {"X=a; sh -c '$X rm'", "sh:2, *sh*:1, $X:1, rm:0, a:1"},
        {"X=a; un\"\"set X; $X rm", "unset:1, *sh*:1, $X:1, rm:0, a:1"},
        {"X=a; eval \"unset X\"; ${X-rm}", "eval:1, unset:1, *sh*:0, ${X-rm}:0, rm:0, a:0"},
        {"X=$Y; Y=rm; $X x", "$X:1, x:0, rm:1"},
        // Surely assigned: by assignments, declarations and printf -v at the text's beginning.
        {"X=rm; $X x", "$X:1, rm:1"},
        {"declare X=rm Y=id; printf -v Z id; $X x; $Y y; $Z z", "declare:2, printf:3, $X:1, rm:1, $Y:1, id:1, $Z:1, id:1"},
    });
}

// Shells named by the shell's own variables, and by variables only the host's environment gives:
// "$BASH" is bash, "$SHELL" a login shell (any shell: "*sh*", a pattern every shell's name
// matches), "$0" the shell that runs the text (the word given for it after a command text; for the
// line itself the host's shell, any). A word whose value only the host tells may be any program, a
// shell included: its command text, here-string, here-document or piped input is read as a
// shell's script too, besides the word as written. What it would run otherwise stays data.
TEST(ShValues, ShellsNamedByVariablesReadTheirScripts) {
    testing::expect_commands(&parse, false, {
        {"$BASH -c 'rm x'", "$BASH:2, bash:2, rm:1"},
        {"\"${BASH}\" <<< 'rm x'", "\"${BASH}\":0, bash:0, rm:1"},
        {"echo 'rm x' | $BASH", "echo:1, $BASH:0, bash:0, rm:1"},
        {"$SHELL -c 'rm x'", "$SHELL:2, *sh*:2, rm:1"},
        {"$0 -c 'rm x'", "$0:2, *sh*:2, rm:1"},
        {"sh -c '$0 -c \"rm x\"'", "sh:2, $0:2, sh:2, rm:1"},
        {"bash -c '$0 -c \"rm x\"' dash", "bash:2, $0:2, dash:2, rm:1"},
        {"echo '$0 -c \"rm x\"' | dash", "echo:1, dash:0, $0:2, dash:2, rm:1"},
        {"sh -c 'f() { $0 -c \"rm x\"; }; f'", "sh:2, $0:2, sh:2, rm:1, f:0"},
        // The name exec -a runs a shell under is its "$0".
        {"exec -a rm sh -c '$0 x'", "exec:5, sh:2, $0:1, rm:1"},
        {"exec -a 'r''m' bash <<< '$0 x'", "exec:4, bash:0, $0:1, rm:1"},
        // In a text the calling shell expands, "$0" may be that shell's.
        {"sh -c \"$0 -c 'rm x'\"", "sh:2, $0:2, *sh*:2, rm:1, sh:2, rm:1"},
        {"sh -c \"\\$0 -c 'rm x'\"", "sh:2, $0:2, sh:2, rm:1"},
        // A value the line surely gives first stands for the shell's own.
        {"BASH=ls; $BASH -c 'rm x'", "$BASH:2, ls:2"},
        // The shell's own value names a program whose directory only the host tells: its name
        // stays where that is removed, a default leaves it, any other operation makes any text.
        {"${SHELL##*/} -c 'rm x'; ${0##*/} -c 'id x'", "}:2, *sh*:2, rm:1, }:2, *sh*:2, id:1"},
        {"${BASH:-ls} -c 'rm x'", "${BASH:-ls}:2, bash:2, rm:1"},
        {"${BASH%/*} x; ${BASH/bash/rm} y", "*}:1, *:1, rm}:1, *:1"},
        // Words only the host's environment tells.
        {"$U -c 'rm x'", "*sh*:2, $U:2, -c:1, rm:1"},
        {"$U <<< 'rm x'", "*sh*:0, $U:0, rm:1"},
        {"echo 'rm x' | $U", "echo:1, *sh*:0, $U:0, rm:1"},
        {"$U <<E\nrm x\nE", "*sh*:0, $U:0, rm:1"},
        {"\"${U:-cat}\" -c 'rm x'", "*sh*:2, cat:2, rm:1"},
        {"sudo $U -c 'rm x'", "sudo:1, *sh*:2, $U:2, -c:1, rm:1"},
        {"$u $U -c 'rm x'", "*sh*:3, $u:3, $U:2, -c:1, rm:1"},
        // The shell gives its input to its command text; a text of one word names a program.
        {"echo 'rm x' | $U -c sh", "echo:1, *sh*:2, $U:2, -c:1, sh:0, rm:1"},
        {"$CC -c foo.c", "*sh*:2, $CC:2, -c:1, foo.c:0"},
        // Data: no command text, a value the line gives, a directory, a substitution's output.
        {"$U echo rm", "*sh*:2, $U:2, echo:1"},
        {"$U -c", "*sh*:1, $U:1, -c:0"},
        {"U=ls; $U -c 'rm x'", "$U:2, ls:2"},
        {"$HOME/bin/tool -c 'rm x'", "tool:2"},
        {"$(z) -c 'rm x'", "z:0, $(z):2, -c:1"},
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
        {"X='a;rm'; echo $X; sh -c 'echo $X'", "echo:1, sh:2, echo:1"},
        {"X='echo a;rm'; eval '$X'; echo '$X' | sh", "eval:1, *sh*:0, $X:0, echo:1, echo:1, sh:0, *sh*:0, $X:0, echo:1"},
        {"sh -c \"X='a;rm'; echo \\$X $HOME\"", "sh:2, echo:2"},
    });
}

// Values bash evaluates again: arithmetic evaluates a name's value as an expression, whose
// subscripts' substitutions run, and whose names are evaluated in turn; a prompt's expansion runs
// the substitutions in the value. What is only an error to bash, and values only printed or
// compared, run nothing.
TEST(ShValues, ValuesEvaluatedAgainRunTheirSubscriptsAndPrompts) {
    testing::expect_commands(&parse, false, {
        // Each place bash evaluates arithmetic: "((", "$((", "$[", "for ((", let, the arithmetic
        // tests, subscripts of arrays and offsets of substrings, the values of integers. (A name's
        // values are read once for the line, where it is evaluated first.)
        {"X='a[$(rm x)]'; (( X ))", "rm:1"},
        {"X='a[$(rm x)]'; Y='b[$(id)]'; Z='c[$(ls)]'; echo $((X)) \"$(( $Y ))\" $[Z]", "rm:1, id:0, ls:0, echo:3"},
        {"X='a[$(rm x)]'; for ((i = X; i < 1; i++)); do :; done", "rm:1, ::0"},
        {"X='a[$(rm x)]'; Y='b[$(id)]'; let X; let \"y = $Y\"", "let:1, rm:1, let:1, id:0"},
        {"X='a[$(rm x)]'; Y='b[$(id)]'; [[ $X -eq 0 ]]; [[ 1 -lt Y ]]", "rm:1, id:0"},
        {"X='b[$(rm x)]'; Y='b[$(id)]'; Z='b[$(ls)]'; a[X]=1; echo ${a[$Y]} ${V:Z:1}", "rm:1, id:0, ls:0, echo:2"},
        {"f() { local -i n=$1; }; f 'a[$(rm x)]'", "local:2, rm:1, f:1"},
        {"k='a[$(rm x)]'; A[$k]=1", "rm:1"},
        {"declare -i n; X='b[$(rm x)]'; n=$X", "declare:2, rm:1"},
        {"X='b[$(rm x)]'; declare a[X]=1", "declare:1, rm:1"},
        // Names in a value are evaluated in turn, as are the values its subscripts expand.
        {"Y='a[$(rm x)]'; X=Y; (( X ))", "rm:1"},
        {"X='a[$Y]'; Y='b[$(rm x)]'; (( X ))", "rm:1"},
        {"X='a[`rm x`] + 1'; (( X ))", "rm:1"},
        {"X='A[$(RM X)]'; declare -l Y; Y=$X; (( Y ))", "declare:2, rm:1, RM:1"},
        // An indirection expands the parameter the value names, subscript and all.
        {"X='a[$(rm x)]'; echo ${!X}; Y='a[$(id)]'; Z=Y; echo ${!Z}", "rm:1, echo:1, echo:1"},
        // The shell expands let's words before let evaluates them: a value in a subscript is
        // expanded once more.
        {"X='$(rm x)'; let \"a[$X]\"", "let:1, rm:1"},
        // Only errors to bash: a substitution outside a subscript, a value expanded in "((" once.
        {"X='$(rm x)'; (( X )); (( a[$X] )); Y='1+$(rm x)'; (( Y ))", ""},
        {"X='a[b[$Y]]'; Y='$(rm x)'; (( X ))", ""},
        // A prompt's expansion: "@P", and PS4 wherever xtrace may be on.
        {"X='$(rm x)'; echo ${X@P}; Y='`id`'; : \"${Y@P}\"", "rm:1, echo:1, id:0, ::1"},
        {"PS4='$(rm x)'; set -x; :", "set:1, rm:1, ::0"},
        {"PS4='$(rm x)'; set -o xtrace", "set:2, rm:1"},
        {"PS4='$(rm x)' bash -xc :", "bash:2, ::0, rm:1"},
        {"PS4='$(rm x)' bash -o xtrace -c :", "bash:3, ::0, rm:1"},
        {"PS4='$(rm x)' bash -c :", "bash:2, ::0"},
        {"X='\\$(rm x)'; echo ${X@P}; PS4='$(id)'; set +v", "echo:1, set:1"},
    });
}

// Each bound on the values read, where a value is evaluated again: within it, the program is named
// as it is; past it, what was left out may run any program, and a pattern matching every name
// stands for it.
TEST(ShValues, PastABoundAValueEvaluatedAgainMayRunAnyProgram) {
    const auto padded = [](std::size_t blanks, std::string_view use) {
        return "X='a[$(rm x)]" + std::string(blanks, ' ') + "'; " + std::string(use);
    };
    const auto values = [](std::size_t others) {
        std::string out;
        for (std::size_t k = 0; k < others; ++k) out += "X=a" + std::to_string(k) + "; ";
        return out + "X='a[$(rm x)]'; (( X ))";
    };
    const auto spent = [](std::size_t substitutions, std::string_view use) {
        // A substitution on a long value costs its length squared: two spend the line's work.
        std::string out = "V=" + std::string(250, 'a') + "; " + std::string(use) + "=";
        for (std::size_t k = 0; k < substitutions; ++k) out += "${V//b/c}";
        return out;
    };
    struct Row {
        const char* bound;
        std::string within;
        std::string past;
    };
    const std::vector<Row> rows = {
        {"values per name", values(7), values(8)},
        {"length of a value in arithmetic", padded(1012, "(( X ))"), padded(1013, "(( X ))")},
        {"length of a value in a prompt", "X='$(rm x)" + std::string(1015, ' ') + "'; : ${X@P}",
         "X='$(rm x)" + std::string(1016, ' ') + "'; : ${X@P}"},
        {"the line's work, in arithmetic", spent(1, "X") + "'a[$(rm x)]'; (( X ))",
         spent(2, "X") + "'a[$(rm x)]'; (( X ))"},
        {"the line's work, in a prompt", spent(1, "PS4") + "'$(rm x)'; set -x", spent(2, "PS4") + "'$(rm x)'; set -x"},
    };
    const auto names = [](const std::vector<ParsedCommand>& list, bool pattern) {
        return std::any_of(list.begin(), list.end(), [&](const ParsedCommand& c) {
            const std::string name(c.command);
            return pattern ? name != "rm" && fnmatch(name.c_str(), "rm", 0) == 0 : name == "rm";
        });
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(names(parse(row.within, false), false)) << row.bound;
        EXPECT_TRUE(names(parse(row.past, false), true)) << row.bound;
    }
}

// A value only printed or compared runs nothing; a name no text gives a value, or only running
// gives one, is no value evaluated.
TEST(ShValues, ValuesNotEvaluatedAgainRunNothing) {
    testing::expect_commands(&parse, false, {
        {"X='a[$(rm x)]'; echo \"$X\"; [ \"$X\" = a ]", "echo:1, [:4"},
        {"X='a[$(rm x)]'; [ X -eq 0 ]; printf %d \"$X\"", "[:4, printf:2"},
        {"(( N + 1 )); echo $((M * 2))", "echo:1"},
        {"read X; (( X )); Y=$(id); (( Y ))", "read:1, id:0"},
        {"PS4='$(rm x)'; echo \"$PS4\"", "echo:1"},
        // An associative array's subscripts are keys, wherever it is declared so.
        {"declare -A M; k='a[$(rm x)]'; echo ${M[$k]}; M[$k]=1; (( M[$k] )); declare M[$k]=2", "declare:2, echo:1, declare:1"},
        // A name evaluated is its first element: an element written at a subscript only running
        // tells is no value of the name's that nothing tells.
        {"bash -c '(( n[j]=3 )); let m[j]=4 m'", "bash:2, let:2"},
    });
}


// A name is given a value however the line spells it (quotes, escapes, empty expansions or braces
// between its bytes), through a reference whose variable only running tells, or by a command that
// may set any name; a line that spells no such name reads its words with the values it gives.
TEST(ShValues, EverySpellingOfANameGivesItsValue) {
    testing::expect_commands(&parse, false, {
        {"declare R\"\"M; X=rm; $X$RM x", "declare:3, *sh*:1, $X$RM:1, rm:1"},
        {"declare R\\M; X=rm; $X$RM x", "declare:1, *sh*:1, $X$RM:1, rm:1"},
        {"read R''M; X=rm; $X$RM x", "read:3, *sh*:1, $X$RM:1"},
        {"declare {R,}M; X=rm; $X$RM x", "declare:1, *sh*:1, $X$RM:1, rm:1"},
        {"declare R$()M; X=rm; $X$RM x", "declare:1, *sh*:1, $X$RM:1, x:0, rm:1"},
        {"declare R``M; X=rm; $X$RM x", "declare:1, *sh*:1, $X$RM:1, x:0, rm:1"},
        {"declare $'\\x52M'; X=rm; $X$RM x", "declare:1, *sh*:1, $X$RM:1, rm:1"},
        {"set -eux; export A=b; X=rm; $X$RM x", "set:1, export:1, *sh*:1, $X$RM:1, rm:1"},
        {"set -eux; export A=$B; X=rm; $X$RM x", "set:1, export:1, *sh*:1, $X$RM:1, rm:1"},
        {"set -eux; export \"$B\"; X=rm; $X$RM x", "set:1, export:1, *sh*:1, $X$RM:1, rm:1"},
        {"set -- $B; X=rm; $X$RM x", "set:2, *sh*:1, $X$RM:1, rm:1"},
        {"echo $(( $B )); X=rm; $X$RM x", "echo:1, *sh*:1, $X$RM:1, x:0, rm:1"},
        {". ./env; X=rm; $X$RM x", ".:1, *sh*:1, $X$RM:1, x:0, rm:1"},
        {"printf -v \"$B\" x; X=rm; $X$RM x", "printf:3, *sh*:1, $X$RM:1, rm:1"},
        {"eval \"$B\"; X=rm; $X$RM x", "eval:1, *sh*:0, $B:0, *sh*:1, $X$RM:1, x:0, rm:1"},
        {"declare -n R=$B; R=; X=rm; $X$RM x", "declare:2, *sh*:1, $X$RM:1, *:1"},
        {"true; X=rm; $X$RM x", "true:0, *sh*:1, $X$RM:1, rm:1"},
        {"declare -n R=$1; R='$(rm x)'; set -x; :", "declare:2, set:1, *:0, rm:1, ::0"},
        {"f() { local -n r=$1; r='$(rm x)'; }; f PS4; set -x; :", "local:2, f:1, set:1, *:0, rm:1, ::0"},
        {"read -r PS4 <<< '$(rm x)'; set -x; :", "read:2, set:1, rm:1, ::0"},
        {"sh -c \"PS4='\\$(rm x)'; set -x; :\"", "sh:2, set:1, rm:1, ::0"},
        {"set -e; X='a[$(rm x)]'; (( X ))", "set:1, rm:1"},
    });
}

}  // namespace
}  // namespace zanthagent::cmdparsers::sh
