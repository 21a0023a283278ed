// Words as bash reads them where the grammar alone would not: line continuations, sudo's words
// written with quotes or escapes, here-document scripts whose substitutions the calling shell
// runs, defaults that are a variable's only values, groups of printing commands piped into a
// shell, variables nothing sets before a program's name, scripts that a shell or "source" reads
// through a file the line itself fills, every assignment word, "((" as each shell reads it, the
// commands that may assign a name, command substitutions that may print nothing in a program's
// word, and sudo's settings holding any expansion. Each row as bash (or dash, for sh) runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cmdparsers/sh/driver.h"
#include "tree_outline.h"

namespace zanthagent::cmdparsers::sh {
namespace {

TEST(ShWordsAsBashReads, LineContinuations) {
    testing::expect_commands(&parse, false, {
        {"sudo \\\n  rm x", "sudo:1, rm:1"},
        {"ls && \\\n  rm x", "ls:0, rm:1"},
        {"A=1 \\\n  B=2 \\\n  rm x", "rm:1"},
        {"if :\nthen\\\n rm x;fi", "::0, rm:1"},
        {"bash \\\n -c 'rm x'", "bash:2, rm:1"},
        {"bash -c \\\n 'rm x'", "bash:2, rm:1"},
        {"r\\\nm x", "rm:1"},                             // a word cut by one is one word
        {"sh -c 'r\\\nm x'", "sh:2, rm:1"},               // the inner shell joins what quotes kept
        {"sh -c 'e|\\\n\tmkdir'", "sh:2, e:0, mkdir:0"},
        {"sh -c 'e \\\n mkdir'", "sh:2, e:1"},
        {"echo 'sudo \\\n  rm x'", "echo:1"},             // kept in single quotes
        {"# c \\\nrm x", "rm:1"},                         // a comment ends at its line break
        {"echo a\\\\\nrm x", "echo:1, rm:1"},             // an escaped backslash continues nothing
        {"echo `a \\\n b`; \\\n rm x", "a:1, echo:1, rm:1"},
        {"cat <<E\n'\nE\nls && \\\n rm x", "cat:0, ls:0, rm:1"},  // a body's quote opens nothing
        {"cat <<3\n$(a|\\\n wget)", "a:0, wget:0, cat:0"},       // joined in a body it expands
        // A substitution's bodies begin at its own line breaks, and in bash may end at a line
        // that begins with the word and holds a ")".
        {"<<'E' \"$(<<'F'\n'\nF\n)\"\nE\nx|\\\n rm x", "\"$(<<'F'\n'\nF\n)\":0, x:0, rm:1"},
        {"<<'E' \"$(<<''\n)\"\nE\nx|\\\n rm x", "\"$(<<''\n)\":0, x:0, rm:1"},
        {"echo $(cat <<E\nE\\\n touch a)\n# c \\\nrm x\n", "cat:0, touch:1, echo:1, rm:1"},  // once joined
        {"\\$'\\''\"'|for b do { '\"';} done\n''|\\\n rm x", "$\\\":0, :0, rm:1"},  // an escaped "$" opens no $'
        {"\"printf -$(\"${U-cat}\")\"\\\n", "*sh*:0, cat:0, \"printf -$(\"${U-cat}\")\":0, printf -:0"},  // a copy's printf is its own
        {"echo $((1<<2)) && \\\n rm x", "echo:1, rm:1"},        // a shift is no here-document
        // bash gathers the text of "((" joined: read again as commands, its here-documents' bodies
        // begin at the line break after it. dash reads two subshells.
        {"((for N in k;do(.<<\\E\n\\\n\tpython)done)|m)", ".:0, python:0, m:0"},
        {"((cat<<\\E\n) )\na\\\nE\nrm x", "cat:0, rm:1"},
        {"((cat<<\\E) <<F\nb\\\nE\nbodyF\nF\n)\nrm x", "cat:0, rm:1"},
        {"((x=(1<<2)))\na\\\nrm x", "arm:1"},
        {"sh -c '((cat<<\\E\nx\\\nE\nrm x) )'", "sh:2, cat:0, rm:1"},
        // In it only the text's own "<<" is a here-document (not one quoted, in a default, or a
        // shift), and a "#" opens no comment but in a substitution, which is read whole.
        {"((: \"<<E\") )\necho x|\\\n rm x", "::1, echo:1, rm:1"},
        {"((: ${x-<<\\E} ) )\necho x|\\\n rm x", "::1, echo:1, rm:1"},
        {"(( ((x=1<<\"2\")) ) )\necho x|\\\n rm x", "echo:1, rm:1"},
        {"((: $((1<<\"2\")) ) )\necho x|\\\n rm x", "::1, echo:1, rm:1"},
        {"((cat <<\\E # ) \nE\nrm x)\necho x|\\\n rm y\n)", "cat:0, rm:1, echo:1, rm:1"},
        {"((: $(echo a # )\n) ) )\necho x|\\\n rm x", "echo:1, ::1, echo:1, rm:1"},
        // A parenthesis inside arithmetic is arithmetic's: "<<" there is a shift.
        {"x=$(( ((v<<8)|w) ))\n# \\\nrm x", "rm:1"},
        {"echo $(( (1<<2) ))\n# \\\nrm x", "echo:1, rm:1"},
        {"echo ${x:-$'\\''}&\\\n rm x", "echo:1, rm:1"},  // "$'" quotes in a default too
        // A case pattern's ")" closes no substitution: the quotes after it pair as the shell's do.
        {"echo \"$(case x in *)\"'\"&esac)\"|\\\n rm x", "':0, echo:1, rm:1"},
        {"echo \"$(case x in a) :;; (b|c)\"'\"&esac)\"|\\\n rm x", "::0, ':0, echo:1, rm:1"},
        {"echo \"$(echo case x in *)\"'|\\\nrm'", "echo:4, echo:2"},  // no case: an argument
        // "$((" closed by one ")" is a substitution holding a subshell: its quotes are its own.
        {"\"$(()\"'\")\"|\\\n rm", "\"$(()\"'\")\":0, rm:0"},
        // A case opened inside an open one, then a continuation: each case is told apart.
        {"case a;case \\\n", ""},
        {"echo \"$(case a in a) case b in b) \\\n rm x;; esac;; esac)\"", "rm:1, echo:1"},
    });
}

// "&>" sends both outputs to a file in bash alone: dash, which runs the texts of sh, reads a
// command run in the background and then a redirection.
TEST(ShWordsAsBashReads, AmpersandBeforeARedirectionAsEachShellReadsIt) {
    testing::expect_commands(&parse, false, {
        {"f&>f rm x", "f:2"},
        {"bash -c 'f&>f rm x'", "bash:2, f:2"},
        {"sh -c 'f&>f rm x'", "sh:2, f:0, rm:1"},
        {"dash -c \"f &>>f rm x\"", "dash:2, f:0, rm:1"},
        {"sh -c 'f&>f'", "sh:2, f:0"},
        {"sh -c '{ f&>f rm x; }'", "sh:2, f:0, rm:1"},
        {"sh <<E\nf&>f rm x\nE", "sh:0, f:0, rm:1"},
        {"sh<<<'f&>f rm x'", "sh:0, f:0, rm:1"},
        {"sh -c \"bash -c 'f&>f rm x'\"", "sh:2, bash:2, f:2"},
        // the calling shell cannot read the text in place; bash reads it alone
        {"sh -c \"bash -c '&>g rm x'\"", "sh:2, bash:2, rm:1"},
    });
}

TEST(ShWordsAsBashReads, SudosWordsWithQuotesAndEscapes) {
    testing::expect_commands(&parse, false, {
        {"sudo 'bash' -c 'rm x'", "sudo:1, bash:2, rm:1"},
        {"sudo -u root \"sh\" -c 'rm x'", "sudo:2, sh:2, rm:1"},
        {"\"sudo\" \"sh\" -c 'rm x'", "sudo:1, sh:2, rm:1"},
        {"sudo \"sudo\" rm x", "sudo:1, sudo:1, rm:1"},
        {"sudo \\-- rm x", "sudo:2, rm:1"},
        {"sudo \\A= rm x", "sudo:1, rm:1"},
        // a setting whose default holds an escape, where sudo's own word is expanded
        {"sudo\"``\" B=\"${X=\\ }\" sh -c 'rm x&'", "sudo:4, sh:2, rm:1"},
        {"sh -c \"sudo 'sh' -c 'rm x'\"", "sh:2, sudo:1, sh:2, rm:1"},
        {"sudo 'bash' -c 't;sh'\\'\\'", "sudo:1, bash:3, t:0, sh:0"},
        {"sudo 'rm x'", "sudo:1, rm:1"},  // a quoted sub-command alone stays one
        {"sudo -u root ls", "sudo:2, ls:0"},
        // its command ends at the line break; the printer after it feeds the shell it pipes into
        {"sudo $()\nprintf '<\"\"|rm'|sh", "sudo:1, $():0, printf:1, sh:0, rm:0"},
    });
}

TEST(ShWordsAsBashReads, HereDocumentScriptsRunTheirSubstitutionsFirst) {
    testing::expect_commands(&parse, false, {
        {"sh <<E\n$(rm x)\nE", "rm:1, sh:0, $(rm x):0"},
        {"sh <<E\nx`rm x`\nE", "rm:1, sh:0, x`rm x`:0, x:0"},
        {"sh <<E\necho \\$(rm x)\nE", "sh:0, rm:1, echo:1"},  // escaped: the script's own
        {"sh <<'E'\necho $(rm x)\nE", "sh:0, rm:1, echo:1"},  // quoted word: as it stands
        {"sh <<E\necho $(id) && rm x\nE", "id:0, sh:0, echo:1, rm:1"},
        {"cat <<'E'\n'$(rm x)\nE", "cat:0"},
        {"sh<<E\n{ echo id;}|\\sh", "sh:0, echo:1, sh:0, id:0"},  // the script is the new shell's text
        // "<<-": the script's lines lose their leading tabs, here-document ends in it too
        {"sh<<-E\n<<END\n\tEND\nn$'\\x63'", "sh:0, nc:0"},
        {"sh<<-'E'\n\tcat <<END\n\tEND\n\trm x\n\tE", "sh:0, cat:0, rm:1"},
        {"sh<<-E\n\tcat <<END\n\tEND\n\trm $(id)\n\tE", "id:0, sh:0, cat:0, rm:1"},
        // The input of a compound form is the script of a shell in it that reads its input.
        {"(sh)<<E\nrm x\nE", "sh:0, rm:1"},
        {"{ source /dev/stdin; } 2>/dev/null <<'E'\nrm x\nE", "source:1, rm:1"},
        {"((source /dev/stdin) )<<\"\"\nrm x", "source:1, rm:1"},
        {"{ { sh; }; } <<< 'rm x'", "sh:0, rm:1"},
        {"while read l; do :; done <<E\nrm x\nE", "read:1, ::0"},  // no shell: data
        {"(cat) <<< 'rm x'", "cat:0"},
        // A target the argument rules cannot read is still a word.
        {"<<';' rm x\n;", "rm:1"},
        {"cat >';' rm x", "cat:2"},
        {"<<a';' rm x\na;", "rm:1"},
        // A parenthesis ends the word after the operator: the body ends at the line "E".
        {"(cat<<E)\nx\nE\nrm x", "cat:0, rm:1"},
        {"(cat<<'E')\nx\nE\nrm x", "cat:0, rm:1"},
        {"( (sh) <<<rm)", "sh:0, rm:0"},
    });
}

TEST(ShWordsAsBashReads, DefaultsAssignmentsAndArithmetic) {
    testing::expect_commands(&parse, false, {
        {"${U:=rm} x", "*sh*:1, rm:1"},
        // Two values: each reference may have either (flow-insensitive), or be unset.
        {"${U:=rm} x; ${U:=ls} y", "*sh*:1, ${U:=rm}:1, ls:1, rm:1, *sh*:1, ${U:=ls}:1, ls:1, rm:1"},
        {"${U-rm} coproc", "*sh*:1, rm:1"},                              // coproc here is an argument
        {"rm\"${X=$()}\" x", "*sh*:1, rm:1"},
        {"`export&p${U}ython3`", "export:0, *sh*:0, python3:0, `export&p${U}ython3`:0"},
        {"export U; p${U}ython3", "export:1, *sh*:0, python3:0"},
        {"v=$(( $(ls) + 1 )) rm x", "ls:0, rm:1"},
        {"sh -c 'v=$(( `id` )) rm x'", "sh:2, id:0, rm:1"},
        {"$'\\u73h' -c '$;rm x'", "sh:2, $:0, rm:1"},
        // Arithmetic may assign only the names written in it, or any through what it expands;
        // what a command substitution in it prints is not read.
        {"\"U\"$(($(i${U}d)))", "*sh*:0, id:0, \"U\"$(($(i${U}d))):0"},
        {"(( U++ )); i${U}d", "*sh*:0, i${U}d:0"},
        {"sh -c \"\\$((\\`${U-rm} x\\`))\\${\"\"U}\"", "sh:2, *sh*:1, rm:1, *sh*:0, $((`${U-rm} x`))${U}:0"},  // an escaped "$(("
        // What a substitution in let's words runs is no arithmetic: its variables assign nothing.
        {"let 'a[`$w|echo \"$\"\"U rm x\"|sh`]'", "let:1, *sh*:0, $w:0, echo:2, sh:0, *sh*:2, $U:2, rm:1"},
        {"let \"a[\\$(l\\\"$U\\\"s; U)]\"", "let:1, *sh*:0, ls:0, U:0"},  // escaped, let expands it still
        // Nor does a "${" that bash refuses; a parameter it expands may name any variable, which
        // only running tells: such a name is read both ways, set and unset.
        {"let \"\\${\\\"U\";sh -c '\"${U-rm}\" x'", "let:1, sh:2, *sh*:1, rm:1"},
        {"let \"\\${V}\";sh -c '\"${U-rm}\" x';:U", "let:1, sh:2, *sh*:1, \"${U-rm}\":1, rm:1, :U:0"},
        {"echo $[U=1]; i${U}d", "echo:1, *sh*:0, i${U}d:0"},
        {"f(){ (( $1 = 0 )); }; f U; i${U}d", "f:1, *sh*:0, i${U}d:0, id:0"},
        {"if ${U-rm};then>f;fi\nlet U$U", "*sh*:0, ${U-rm}:0, rm:0, let:1"},
        // printf may assign where it is a command: quoted as a name, not as part of a longer word.
        {"\"printf\" -v U x; r${U}m", "printf:3, *sh*:0, r${U}m:0, rm:0, rxm:0"},
        {"\"printf -$(sh -c '\"${U-cat}\"')\"", "sh:2, *sh*:0, cat:0, \"printf -$(sh -c '\"${U-cat}\"')\":0, printf -:0"},
        // inside quotes it is text, a command only to the shell that runs the quoted text
        {"\" printf -$(sh -c '\"${U-cat}\"')\"", "sh:2, *sh*:0, cat:0, \" printf -$(sh -c '\"${U-cat}\"')\":0,  printf -:0"},
        {"echo ' printf -v U'; ${U-cat}", "echo:1, *sh*:0, cat:0"},
        {"sh -c 'printf -v U x; ${U-cat}'", "sh:2, printf:3, *sh*:0, ${U-cat}:0, cat:0, x:0"},
        {"# it's\nprintf -v U x; ${U-cat}", "printf:3, *sh*:0, ${U-cat}:0, cat:0, x:0"},
        // It assigns in its subshell; its value is read everywhere all the same (flow-insensitive).
        {"echo \"$(printf -v U x)\" && ${U-cat}", "printf:3, echo:1, *sh*:0, cat:0, x:0"},
        {"fb x\nfb(){ u\"$@\"name;}\nfb", "fb:1, uname:0, fb:0"},  // called before it is defined
        {"fb(){ u\"$@\"name;}\nfb<<''", "uname:0, fb:0"},          // a redirection is no word
        {"fb(){ u\"$@\"name;}\nfb x", "u\"$@\"name:0, uxname:0, fb:1"},
        {"fa()(un$@ame)\nfa x;fa", "un$@ame:0, uname:0, uname:0, unxame:0, fa:1, fa:0"},  // called with words and without
    });
}

TEST(ShWordsAsBashReads, GroupsOfPrintingCommandsPipedIntoAShell) {
    testing::expect_commands(&parse, false, {
        // a shell whose words hold substitutions, read after its printer
        {"echo rm|s$()h", "echo:1, sh:0, rm:0"},
        {"(echo rm)|sudo s$()h", "echo:1, sudo:1, sh:0, rm:0"},
        {"echo \"bash'\"$'\\''|sh${U-$()}", "echo:2, sh:0, bash:0"},
        // words that expand to none leave the shell reading its input
        {"echo rm|sh $() ${U-}", "echo:1, sh:2, rm:0"},
        {"echo rm|sh \"${U-}\"", "echo:1, sh:1"},  // an empty word names a script
        {"echo rm|sh $(true)", "echo:1, true:0, sh:1, rm:0"},  // it may print nothing
        {"{ echo 'rm x'; } | sh", "echo:1, sh:0, rm:1"},
        {"(echo rm x) | bash", "echo:2, bash:0, rm:1"},
        {"{ echo a; echo rm x; } | sh", "echo:1, echo:2, sh:0, a:0, rm:1"},
        {"{ printf r; echo m x; } | sh", "printf:1, echo:2, sh:0, rm:1"},
        {"{ echo -n r; echo m x; } | sh", "echo:2, echo:2, sh:0, rm:1"},
        {"( (echo rm x) ) | sh", "echo:2, sh:0, rm:1"},
        // What the group's other commands print may be nothing.
        {"{ echo rm x; f; }|sh", "echo:2, f:0, sh:0, rm:1"},
        {"{ echo rm x; f # c\n}|sh", "echo:2, f:0, sh:0, rm:1"},
        {"{ echo rm x; trap id EXIT; }|sh", "echo:2, trap:2, id:0, sh:0, rm:1"},  // each read as well
        // Their substitutions run first; a printer after them, read in the copy of its chunk, is
        // still the group's.
        {"{ echo rm x; f $(id); echo ls; }|sh", "echo:2, id:0, f:1, echo:1, sh:0, rm:1, ls:0"},
        {"{ echo rm x; read a[$(id)]; echo ls; }|sh", "echo:2, id:0, read:1, echo:1, sh:0, rm:1, ls:0"},
        {"{ echo rm x; f \"a$(id)b\" c >$(x); }|sh", "echo:2, id:0, x:0, f:2, sh:0, rm:1"},
        // A here-document's body is none of the group's commands.
        {"{ echo rm <<E\necho x\nE\necho ls; }|sh", "echo:1, echo:1, sh:0, rm:0, ls:0"},
        {"{ echo rm; cat <<-E\n\techo x\n\tE\n}|sh", "echo:1, cat:0, sh:0, rm:0"},
        {"sh <(echo rm <<E\nx\nE\n)", "echo:1, sh:1, rm:0"},
        // A group or subshell after a printer is no part of the printer's group.
        {"echo a;{ echo rm x;}|sh", "echo:1, echo:2, sh:0, rm:1"},
        {"echo\n(echo rm x)|sh", "echo:0, echo:2, sh:0, rm:1"},
        {"(echo rm x; f|g; echo id)|sh", "echo:2, f:0, g:0, echo:1, sh:0, rm:1, id:0"},
        {"sh <(echo rm x; f)", "echo:2, f:0, sh:1, rm:1"},
        {"{ echo rm x; f; } ; g|sh", "echo:2, f:0, g:0, sh:0"},
        {"((`{ echo \\$'rm';}|sh`))", "echo:1, sh:0, rm:0"},  // in a backquoted text's own copy
        {"for i in b;do { echo 'rm x';}|sh;done\\\n", "echo:1, sh:0, rm:1"},
        // Only the last command of a group without its end is piped.
        {"echo a; echo rm x | sh", "echo:1, echo:2, sh:0, rm:1"},
        {"{ echo a; echo rm x | sh; }", "echo:1, echo:2, sh:0, rm:1"},
        {"{ echo a; } ; echo b | sh", "echo:1, echo:1, sh:0, b:0"},
        // Compound commands print into the pipe after them; so do those inside a group.
        {"{ if :; then echo rm x; fi; }|sh", "::0, echo:2, sh:0, rm:1"},
        {"if :; then echo rm x; else echo ls; fi|sh", "::0, echo:2, echo:1, sh:0, rm:1, ls:0"},
        {"for i in a; do echo rm x; done|sh", "echo:2, sh:0, rm:1"},
        {"while :; do echo rm x; done | bash", "::0, echo:2, bash:0, rm:1"},
        {"case a in a) echo rm x;; esac | sh", "echo:2, sh:0, rm:1"},
        {"{ { echo rm x; }; }|sh", "echo:2, sh:0, rm:1"},
        {"{ { echo rm x; } | cat; echo ls; } | sh", "echo:2, cat:0, echo:1, sh:0, ls:0"},
        // The shell may stand in a group or subshell of its own.
        {"{ echo rm x; f; } | { sh; }", "echo:2, f:0, sh:0, rm:1"},
        {"echo rm x | (sh)", "echo:2, sh:0, rm:1"},
        // A text read in a copy of the line's chunk (an array's words stand in it for a part).
        {"X=() sh -c '{ echo rm x;}|sh'", "sh:2, echo:2, sh:0, rm:1"},
        {"X=(a) bash -c 'sh <(echo rm x)'", "bash:2, echo:2, sh:1, rm:1"},
        // A printer whose output only running tells leaves the others' as they are.
        {"{ echo rm x; echo $(a); echo ls; }|sh", "echo:2, a:0, echo:1, echo:1, sh:0, rm:1, ls:0"},
        // What a group prints into a file or a substitution is no shell's script.
        {"{ echo rm x; } >f | sh", "echo:2, sh:0, rm:1"},
        {"sh -c \"$( { echo rm x; } )\"", "echo:2, sh:2, $( { echo rm x; } ):0"},
    });
}

// Whatever a group holds between its printers, however long (a here-document's body, a
// substitution in a word, substitutions nested in each other, a long list, compound commands),
// what they print is the script of the shell the group is piped into: the program printed before
// the long part and the one printed after it are both found.
TEST(ShWordsAsBashReads, GroupsPrintIntoAShellWhateverTheyHold) {
    const auto repeat = [](std::string_view part, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += part;
        return out;
    };
    const auto lines = [&](std::size_t n) {
        return std::vector<std::string>{
            "{ echo rm x; cat <<E\n" + repeat("a line of the body\n", n) + "E\necho ls; }|sh",
            "(echo rm x; : <<E\n" + repeat("a\n", n) + "E\necho ls)|bash",
            "{ echo rm x; : <<-E\n" + repeat("\tb\n", n) + "\tE\necho ls; } | sh",
            "{ echo rm x; echo $(" + repeat("a ", n) + "); echo ls; }|sh",
            "{ echo rm x; f " + repeat("$(", n) + "id" + repeat(")", n) + "; echo ls; }|sh",
            "{ echo rm x; " + repeat("f; ", n) + "echo ls; }|sh",
            "{ echo rm x; f \"" + repeat("$(g \"", n) + "id" + repeat("\")", n) + "\"; echo ls; }|sh",
            "sh <(echo rm x; cat <<E\n" + repeat("a line of the body\n", n) + "E\necho ls)",
            "sh <(echo rm x; f " + repeat("$(", n) + "id" + repeat(")", n) + "; echo ls)",
            "{ echo rm x; if f; then " + repeat("g; ", n) + "fi; echo ls; } | sh",
        };
    };
    // Short, then past every length the reader once stopped at.
    for (const std::size_t n : {std::size_t{2}, std::size_t{700}}) {
        for (const auto& line : lines(n)) {
            const auto list = parse(line, false);
            EXPECT_NE(std::find(list.begin(), list.end(), ParsedCommand{"rm", 1}), list.end()) << line.substr(0, 60);
            EXPECT_NE(std::find(list.begin(), list.end(), ParsedCommand{"ls", 0}), list.end()) << line.substr(0, 60);
        }
    }
}

TEST(ShWordsAsBashReads, VariablesNothingSetsMayBeEmpty) {
    testing::expect_commands(&parse, false, {
        {"$X rm x", "*sh*:2, $X:2, rm:1"},
        {"${X} ls", "*sh*:1, ${X}:1, ls:0"},
        {"$SUDO rm -rf \"$dir\"", "*sh*:3, $SUDO:3, rm:2"},
        {"$A $B sh -c 'rm x'; id", "*sh*:4, $A:4, $B:3, sh:2, rm:1, id:0"},
        {"sudo $X rm x", "sudo:1, *sh*:2, $X:2, rm:1"},
        {"\"$X\" rm", "*sh*:1, \"$X\":1"},  // quoted: an empty word, which runs nothing
        {"$HOME rm x", "*sh*:2, $HOME:2"},  // bash sets it
        {"X=1; $X rm x", "$X:2, 1:2"},   // the line sets it: its value names the program
        {"sh -c wg\"$U\"et", "sh:2, *sh*:0, wget:0"},  // expanded before the inner shell reads "wget"
    });
}

// bash removes an unquoted word whose expansions all give nothing: the next word is the program.
// Each part may give nothing where the names are unset or empty, whatever operator applies to them;
// "$@" and "${A[@]}" make no word even in quotes where nothing is given. Such a word is read both
// as written and as gone; a quoted empty part ("", '', "$X") keeps an empty word, which runs nothing.
TEST(ShWordsAsBashReads, WordsWhoseExpansionsMayAllGiveNothing) {
    testing::expect_commands(&parse, false, {
        {"$u$v rm x", "*sh*:2, $u$v:2, rm:1"},
        {"${u}$v rm x", "*sh*:2, ${u}$v:2, rm:1"},
        {"$u$u$u rm x", "*sh*:2, $u$u$u:2, rm:1"},
        {"${u#a} rm x; ${u%%b*} rm; ${u/x/y} rm; ${u//x} rm; ${u/#/x} rm",
         "*sh*:2, ${u#a}:2, rm:1, *sh*:1, ${u%%b*}:1, rm:0, *sh*:1, y}:1, rm:0, *sh*:1, x}:1, rm:0, *sh*:1, x}:1, rm:0"},
        {"${u[@]} rm x; ${u[*]} rm; ${u[k]} rm; ${u[$i]#a} rm",
         "*sh*:2, ${u[@]}:2, rm:1, *sh*:1, ${u[*]}:1, rm:0, *sh*:1, ${u[k]}:1, rm:0, *sh*:1, ${u[$i]#a}:1, rm:0"},
        {"${u:0:1} rm x; ${u:2} rm; ${u,,}${v^} rm; ${u@Q} rm; ${u:+a}$v rm",
         "*sh*:2, ${u:0:1}:2, rm:1, *sh*:1, ${u:2}:1, rm:0, *sh*:1, ${u,,}${v^}:1, rm:0, *sh*:1, ${u@Q}:1, rm:0, *sh*:1, ${u:+a}$v:1, rm:0"},
        {"${u-}$v rm; ${u:-$v} rm; ${!u} rm; ${!u*} rm; $! rm",
         "*sh*:1, ${u-}$v:1, rm:0, *sh*:1, ${u:-$v}:1, rm:0, *sh*:1, ${!u}:1, rm:0, *sh*:1, ${!u*}:1, rm:0, $!:1, rm:0"},
        // No positional parameters are given to the line: "$@" is certainly no word.
        {"\"$@\" rm x", "rm:1"},
        {"\"$@\"\"$@\" rm; \"$u$@\" rm; \"${A[@]}\" rm; \"${u[@]}$v\" rm",
         "rm:0, *sh*:1, \"$u$@\":1, rm:0, *sh*:1, \"${A[@]}\":1, rm:0, *sh*:1, \"${u[@]}$v\":1, rm:0"},
        // Wherever a program's word stands, and any number of such words in a row.
        {"sudo $u$v rm x", "sudo:1, *sh*:2, $u$v:2, rm:1"},
        {"command $u$v rm x", "command:3, *sh*:2, $u$v:2, rm:1"},
        {"ls; $a$b rm x", "ls:0, *sh*:2, $a$b:2, rm:1"},
        {"sh -c '$u$v rm x'", "sh:2, *sh*:2, $u$v:2, rm:1"},
        {"$u$v sh -c 'rm x'", "*sh*:3, $u$v:3, sh:2, rm:1"},
        {"exec ${u#x} rm; time ${u:1} rm; ! ${u,} rm", "exec:2, *sh*:1, ${u#x}:1, rm:0, *sh*:1, ${u:1}:1, rm:0, *sh*:1, ${u,}:1, rm:0"},
        {"$a$b ${c}$d ${e[@]} rm x", "*sh*:4, $a$b:4, ${c}$d:3, ${e[@]}:2, rm:1"},
        {"f() { \"$@\" rm x; }; f", "rm:1, f:0"},
        // A word that keeps an empty word or text, or whose value only running tells, is the program.
        {"\"$u\" rm x; $u\"\" rm; ${u:-\"\"} rm; $u'' rm", "*sh*:2, \"$u\":2, *sh*:1, $u\"\":1, *sh*:1, ${u:-\"\"}:1, *sh*:1, $u'':1"},
        {"${#u} rm; ${u?} rm; $u/ rm; $u-$v rm", "${#u}:1, *sh*:1, ${u?}:1, :1, *sh*:1, -:1"},
        {"\"$@\"\"\" rm", "\"$@\"\"\":1"},
    });
}

// A word that surely vanishes ("$@", "$*" where no arguments are given, "${u-}") leaves the next
// word the program's, read as the first word would be: one that may vanish in turn, a word the
// grammar parts at its quotes, a shell given its script by a pipe or a here-document.
TEST(ShWordsAsBashReads, WordsAfterOnesThatSurelyVanish) {
    testing::expect_commands(&parse, false, {
        {"$* $u rm", "*sh*:1, $u:1, rm:0"},
        {"\"$@\" $u rm; $@ ${u} $v sudo rm", "*sh*:1, $u:1, rm:0, *sh*:3, ${u}:3, $v:2, sudo:1, rm:0"},
        {"${v-} ${u} curl", "*sh*:1, ${u}:1, curl:0"},
        {"declare -A M=([k]=rm); ${u-} ${M['k']}", "declare:2, *sh*:0, ${M['k']}:0, rm:0"},
        {"sh <<< \"\\$* \\${u} nc\"", "sh:0, *sh*:1, ${u}:1, nc:0"},
        {"trap '\"$@\" $v perl' EXIT", "trap:2, *sh*:1, $v:1, perl:0"},
        {"\"$@\" sh\"\" -c ls; \"$@\" sh'' -c id", "sh:2, ls:0, sh:2, id:0"},
        {"\"$@\" sh <<E\nls\nE", "sh:0, ls:0"},
        // data only
        {"\"$@\" $u echo rm", "*sh*:2, $u:2, echo:1"},
        {"\"$@\" cat <<E\nrm\nE", "cat:0"},
        {"\"$@\" \"$u\" rm", "*sh*:1, \"$u\":1"},
    });
}

// A word the line sets empty leaves the next word the program, which is given what is piped in.
TEST(ShWordsAsBashReads, ShellsAfterAWordTheLineSetsEmptyReadWhatIsPipedIn) {
    testing::expect_commands(&parse, false, {
        {"VE=; echo ls | $VE sh", "echo:1, *sh*:1, $VE:1, sh:0, ls:0"},
        {"VE=; echo ls | ${VE[*]} sh", "echo:1, *sh*:1, ${VE[*]}:1, sh:0, ls:0"},
        {"VE=; echo rm x | $VE sudo sh", "echo:2, *sh*:2, $VE:2, sudo:1, sh:0, rm:1"},
        {"VE=; echo rm | $VE cat", "echo:1, *sh*:1, $VE:1, cat:0"},  // data only
    });
}

TEST(ShWordsAsBashReads, ScriptsReadThroughAFileTheLineFills) {
    testing::expect_commands(&parse, false, {
        // a process substitution as the script file, or as the input a shell reads its script from
        {"sh <(echo 'rm x')", "echo:1, sh:1, rm:1"},
        {"bash <(printf 'rm x\\n')", "printf:1, bash:1, rm:1"},
        {"sh -e -- <(echo 'rm x')", "echo:1, sh:3, rm:1"},
        {"sh < <(echo rm x)", "echo:2, sh:0, rm:1"},
        {"sh 0< <(echo rm x)", "echo:2, sh:0, rm:1"},
        {"bash -s < <(echo rm x)", "echo:2, bash:1, rm:1"},
        {"sh <(echo a; echo rm x)", "echo:1, echo:2, sh:1, a:0, rm:1"},
        {"sh <({ echo a; echo rm x; })", "echo:1, echo:2, sh:1, a:0, rm:1"},
        {"sh <((echo rm x))", "echo:2, sh:1, rm:1"},
        {"sh <(echo 'rm x' 2>e)", "echo:1, sh:1, rm:1"},
        // A command substitution as the script file may print nothing: the shell reads its input.
        {"echo rm x|sh `z`", "echo:2, z:0, sh:1, rm:1"},
        {"echo rm x|sh $(z) f", "echo:2, z:0, sh:2"},  // then f is the script file
        {"sh <(echo 'rm x') < <(echo id)", "echo:1, echo:1, sh:1, rm:1"},  // the script file wins
        // whatever else the substitution runs, its printers fill the file, each where it stands
        {"sh <(echo a; echo b && printf c)", "echo:1, echo:1, printf:1, sh:1, a:0, b:0, c:0"},
        {"sh <(echo a; cat f | x; echo b # c\n)", "echo:1, cat:1, x:0, echo:1, sh:1, a:0, b:0"},
        {"sh <(cat f; echo rm x)", "cat:1, echo:2, sh:1, rm:1"},
        {"sh <(echo rm x & echo b)", "echo:2, echo:1, sh:1, rm:1, b:0"},
        {"sh <(f || echo rm x)", "f:0, echo:2, sh:1, rm:1"},
        {"sh <(if f; then echo rm x; fi)", "f:0, echo:2, sh:1, rm:1"},
        {"sh <(echo a | cat)", "echo:1, cat:0, sh:1"},
        {"sh -c \"sh <(echo 'rm x')\"", "sh:2, echo:1, sh:1, rm:1"},
        {"sudo sh <(echo 'rm x')", "echo:1, sudo:1, sh:1, rm:1"},
        // "source" and "." run the script in the same shell
        {"source <(echo 'rm x')", "echo:1, source:1, rm:1"},
        {". <(echo 'rm x')", "echo:1, .:1, rm:1"},
        {"source -- <(echo 'rm x')", "echo:1, source:2, rm:1"},
        {"source <(echo 'rm x';echo id)", "echo:1, echo:1, source:1, rm:1, id:0"},
        // (A variable only the host gives may name a shell too, which runs the script apart.)
        {"${U-source} <(echo 'rm x')", "echo:1, *sh*:1, source:1, rm:1, rm:1"},
        // One command, though read in the line and again in its backquoted text.
        {"`z;. <(echo \"$U rm x\")`", "z:0, echo:1, .:1, rm:1, `z;. <(echo \"$U rm x\")`:0"},
        // /dev/stdin as the script file: a here-document, a here-string, a printer piped in
        {". /dev/stdin <<E\nrm x\nE", ".:1, rm:1"},
        {"source /dev/stdin <<'E'\nrm x\nE", "source:1, rm:1"},
        {"source /dev/stdin <<< 'rm x'", "source:1, rm:1"},
        {". /dev/fd/0 <<< 'rm x'", ".:1, rm:1"},
        {"sh /dev/stdin <<< 'rm x'", "sh:1, rm:1"},
        {"sh /dev/fd/0 <<< 'rm x'", "sh:1, rm:1"},
        {"echo 'rm x' | source /dev/stdin", "echo:1, source:1, rm:1"},
        {"echo 'rm x' | sh /dev/stdin", "echo:1, sh:1, rm:1"},
        {"echo 'rm x' | sudo sh /dev/stdin", "echo:1, sudo:1, sh:1, rm:1"},
        {"source /dev/stdin < <(echo rm x)", "echo:2, source:1, rm:1"},
        {"sh /dev/stdin < <(echo rm x)", "echo:2, sh:1, rm:1"},
        // the words after the script are its positional parameters; "source" without them keeps
        // those of the shell (a function's arguments)
        {"sh <(echo 'rm$1 x')", "echo:1, sh:1, rm:1"},
        {"sh <(echo 'rm$1 x') a", "echo:1, sh:2, rm$1:1"},
        {"echo 'rm$1 x' | sh /dev/stdin a", "echo:1, sh:2, rm$1:1"},
        {"source <(echo 'rm$1 x') a", "echo:1, source:2, rm$1:1"},
        {"f(){ source <(echo 'rm$1 x'); }; f a", "echo:1, source:1, rm$1:1, rma:1, f:1"},
        {"f(){ sh <(echo 'rm$1 x'); }; f a", "echo:1, sh:1, rm:1, f:1"},
        {"f(){ . /dev/stdin <<'E'\nrm$1 x\nE\n}; f a", ".:1, rm$1:1, rma:1, f:1"},
        {"f(){ sh /dev/stdin <<'E'\nrm$1 x\nE\n}; f a", "sh:1, rm:1, f:1"},
        // data only
        {"cat <(echo 'rm x')", "echo:1, cat:1"},
        {"echo 'rm x' | cat /dev/stdin", "echo:1, cat:1"},
        {"source <(cat f)", "cat:1, source:1"},
        {"sh <(echo 'rm x' >&2)", "echo:1, sh:1"},
        {"sh <(echo rm x >f)", "echo:2, sh:1"},
        {"sh x < <(echo rm x)", "echo:2, sh:1"},
        {"source f <<< 'rm x'", "source:1"},
        {". f <<E\nrm x\nE", ".:1"},
        {"source < <(echo rm x)", "echo:2, source:0"},
        {"echo 'rm x' | source", "echo:1, source:0"},
    });
}

TEST(ShWordsAsBashReads, EveryAssignmentWordBashAccepts) {
    testing::expect_commands(&parse, false, {
        // None is a program: before a command the next word is the program.
        {"X+=1 rm x", "rm:1"},
        {"a[0]=1 rm x", "rm:1"},
        {"a[k]+=v rm x", "rm:1"},
        {"a[ \"x y\" ]=1 rm x", "rm:1"},  // a subscript may hold blanks and quotes
        {"a[i + 1]=x b[$j]+=y rm x", "rm:1"},
        {"a[(i+1)*2]=x rm y", "rm:1"},
        {"A=1 a[0]=1 >f rm x", "rm:1"},
        {"a=(x) rm y", "rm:1"},
        {"a+=(x y) rm z", "rm:1"},
        {"a[0]=(x) rm y", "rm:1"},  // bash refuses a list for an element, and runs rm
        // Alone, one is no command.
        {"X+=rm", ""},
        {"a+=(rm x)", ""},
        {"arr+=( \"$d\" )", ""},
        {"dirs[\"$dir\"]=1", ""},
        {"a[1]+=(rm x)", ""},
        // Substitutions in subscripts, values and compound values run.
        {"a[$(rm x)]=1", "rm:1"},
        {"a[$(rm x)]=1; ls", "rm:1, ls:0"},
        {"a=([$(rm x)]=1)", "rm:1"},
        {"r=(<(rm x))", "rm:1"},
        {"r=(>(rm x))", "rm:1"},
        {"a=(`rm x`)", "rm:1"},
        {"a=( # it's\n$(rm x) )", "rm:1"},
        {"X+=$(rm x) ls", "rm:1, ls:0"},
        {"a+=($(rm x)) ls", "rm:1, ls:0"},
        // bash refuses a subscript before a command without expanding it: only ls runs. Its
        // substitution is still read, on the safe side.
        {"a[$(rm x)]=1 ls", "rm:1, ls:0"},
        // Before a shell's or a printer's name.
        {"X+=1 sh -c 'rm x'", "sh:2, rm:1"},
        {"a[0]=1 sh <<< 'rm x'", "sh:0, rm:1"},
        {"a+=(x) sh -c 'rm x'", "sh:2, rm:1"},
        {"a[i + 1]=1 echo rm x | sh", "echo:2, sh:0, rm:1"},
        {"X=$(id) sh <<< 'rm x'", "id:0, sh:0, rm:1"},
        {"X+=1 sh <<E\nrm x\nE", "sh:0, rm:1"},
        // No assignment: a quoted name, an argument, no name, no "=" after the subscript.
        {"\"a\"[0]=1 rm x", "a[0]=1:2"},
        {"echo a[0]=1 && rm x", "echo:1, rm:1"},
        {"1a=1 rm x", "1a=1:2"},
        {"a[x]]=1 rm x", "a[x]]=1:2"},
    });
}

TEST(ShWordsAsBashReads, DoubleParenthesesAsEachShellReadsThem) {
    testing::expect_commands(&parse, false, {
        // bash: an arithmetic command only where its text closes with "))".
        {"((rm x)|ls)", "rm:1, ls:0"},
        {"((rm x) )", "rm:1"},
        // bash reads such a text again; its here-documents take their bodies from the lines after
        // it, so that the lines in it are commands.
        {"((cat<<E\nrm x) )", "cat:0, rm:1"},
        {"((cat<<E\necho in\n) )\nrm x\nE\nid", "cat:0, echo:1, id:0"},
        {"((sh<<E) )\nrm x\nE\nid", "sh:0, rm:1, id:0"},
        {"((<<E) )<<''\n`rm x`", "rm:1"},  // the first body is E's, which the shell expands
        {"((sh<<\\;) )|<<''\nrm x", "sh:0, rm:1"},
        // The bodies of the here-documents before it begin after it too.
        {"<<\"\"|((\nb)|rm x)", "b:0, rm:1"},
        {"((c)|su'do')", "c:0, sudo:0"},
        {"(( (1) )); (( i++ ))", ""},
        // Such a text assigns nothing: its variables stay unset however the quotes part it.
        {"bash -c '\"\"|((${''V}rm x) )'", "bash:2, :0, *sh*:1, rm:1"},
        {"bash -c '(($''{V}rm x) )'", "bash:2, *sh*:1, rm:1"},
        // Inside "$'...'" a backslash escapes the quote.
        {"((touch $'\\''<(\\')) )", "':0, touch:1"},
        {"echo $((rm x)|ls)", "rm:1, ls:0, echo:1"},
        {"echo $((rm x) )", "rm:1, echo:1"},
        {"bash -c '((rm x))'", "bash:2"},
        {"bash <<< '((rm x))'", "bash:0"},
        {"sh -c \"bash -c '((rm x))'\"", "sh:2, bash:2"},
        // sh (dash) has no arithmetic command: "((" is two subshells in every text it reads.
        {"sh -c '((rm x))'", "sh:2, rm:1"},
        {"dash -c 'echo a; ((rm x))'", "dash:2, echo:1, rm:1"},
        {"sh <<< '((rm x))'", "sh:0, rm:1"},
        {"sh <<'E'\n((rm x))\nE", "sh:0, rm:1"},
        {"echo '((rm x))' | sh", "echo:1, sh:0, rm:1"},
        {"'sh' -c '((rm x))'", "sh:2, rm:1"},
        {"{sh,-c,'((rm x))'}", "sh:2, rm:1"},
        {"sudo sh -c '((rm x))'", "sudo:1, sh:2, rm:1"},
        {"bash -c \"sh -c '((rm x))'\"", "bash:2, sh:2, rm:1"},
        {"sh -c 'echo $((1+2))'", "sh:2, echo:1"},
        {"$(z)dash <<E\n((rm x))\nE", "z:0, $(z)dash:0, dash:0, rm:1"},  // a name so read is dash's
        {"d$()ash <<E\n((rm x))\nE\n${U-dash} <<E\n((rm x))\nE", "dash:0, rm:1, dash:0, rm:1"},
        {"$(z)bash <<E\n((rm x))\nE", "z:0, $(z)bash:0, bash:0"},
    });
}

TEST(ShWordsAsBashReads, OnlyCommandsThatMayAssignANameSetIt) {
    testing::expect_commands(&parse, false, {
        {"let 2; sh -c \"h|${U-rm} x\"", "let:1, sh:2, h:0, *sh*:1, rm:1"},
        {"coproc i; sh -c \"h|${U-rm} x\"", "i:0, sh:2, h:0, *sh*:1, rm:1"},
        {"let U+=1; ${U-rm} x", "let:1, *sh*:1, ${U-rm}:1"},
        {"let V++ 'U = 2'; ${U-rm} x", "let:2, *sh*:1, ${U-rm}:1"},
        // A ")" ends a command's words in a substitution, quoted or not.
        {"\"$(let x)\";V=p;$V", "let:1, \"$(let x)\":0, *sh*:0, $V:0, p:0"},
        {"\"$(printf x)\";V=p;$V", "printf:1, \"$(printf x)\":0, *sh*:0, $V:0, p:0"},
        // coproc's names hold only numbers, which no shell it starts inherits.
        {"coproc w { x; }; ${w-rm} y; ${w_PID-rm} y", "x:0, *sh*:1, rm:1, *sh*:1, rm:1"},
        {"coproc U { :;};sh -c '\"${U-rm}\"'", "::0, sh:2, *sh*:0, rm:0"},
        // A command counts only as a whole word where a command begins: glued to other bytes it
        // is another command, and quoted it is text (a command only to a shell that runs it).
        {"eval\"$(${U-rm})\"", "*sh*:0, rm:0, eval\"$(${U-rm})\":0, eval:0"},
        {"'(readarray'\"$(r${U}m)\"", "*sh*:0, rm:0, '(readarray'\"$(r${U}m)\":0, (readarray:0"},
        {"r${U}m\ndeclare}", "*sh*:0, rm:0, declare}:0"},
        {"$U rm ``declare\\`", "*sh*:2, $U:2, rm:1"},
        {"coproc U{;sh -c '\"${U-rm}\"'", "U{:0, sh:2, *sh*:0, rm:0"},
        {"r${U}m\ncoproc U{", "*sh*:0, rm:0, U{:0"},
        {"'(let';printf '${U-r\\155}'|sh", "(let:0, printf:1, sh:0, *sh*:0, rm:0"},
        {"echo $'let=;sh -c \\'${U-rm}\\''|sh", "echo:1, sh:0, sh:2, *sh*:0, rm:0"},
        {"((`${U}rm printf -v`))", "*sh*:2, rm:2"},
        // eval's words are read as a text of the same shell: only what running tells may name any.
        // A name that only running may set may as well be unset: the word is read both ways.
        {"r${U}m;(eval n)", "*sh*:0, rm:0, eval:1, n:0"},
        {"sh<<<\"printf \\\"eva\\154 '\\\\\\${\\125-r\\155}\\\\\\\"\\\\\\\"'\\\"|sh\"", "sh:0, printf:1, sh:0, eval:1, *sh*:0, rm:0"},
        {"x=$(id); eval \"$x\"; ${U-rm}", "id:0, eval:1, *sh*:0, $x:0, *sh*:0, ${U-rm}:0, rm:0"},
        {"eval \"$(id)\"; ${U-rm}", "id:0, eval:1, $(id):0, *sh*:0, ${U-rm}:0, rm:0"},
        {"eval 'read U'; ${U-rm}", "eval:1, read:1, *sh*:0, ${U-rm}:0"},
        // Variables in eval's words give it what the line gives them: none here.
        {"\"$(sh -c 'eval r\"$U\"m')\"", "sh:2, eval:3, *sh*:0, rm:0, \"$(sh -c 'eval r\"$U\"m')\":0"},
        {"eval \"$V\"; r${U}m; V=x", "eval:1, *sh*:0, $V:0, x:0, *sh*:0, r${U}m:0, rm:0"},
        {"eval ${V}rm; eval x ${U:-w}; r\"$U\"m", "eval:1, *sh*:0, rm:0, eval:2, x:1, *sh*:0, rm:0"},
        {"eval ${U:-A=1}; r\"$U\"m", "eval:1, *sh*:0, ${U:-A=1}:0, A=1:0, *sh*:0, r\"$U\"m:0, rm:0"},
        // printf -v sets the name it is given, after its words run; a script sourced after the
        // substitution that prints it sets nothing the substitution sees.
        {"printf -v'a[$(${V}rm)]' 1; printf -vU 1; r${U}m", "printf:3, *sh*:0, rm:0, printf:2, r${U}m:0, r1m:0"},
        {"'source'<({ r${V}m;})", "*sh*:0, rm:0, 'source'<({ r${V}m;}):0"},
        {"source <(echo r${V}m); source $(x); r${V}m", "echo:1, source:1, x:0, source:1, *sh*:0, r${V}m:0, rm:0"},  // either may set V
        // A "$" before nothing that expands is itself: the arithmetic expands nothing.
        {"'U'&(($))&r\"$U\"m; printf 'let $'|sh", "U:0, *sh*:0, rm:0, printf:1, sh:0, let:1"},
        // Nor do positional parameters that only a script sourced may set.
        {"source x; r\"$@\"m", "source:1, r\"$@\"m:0, rm:0"},
        // "source" and "." without a file read nothing, and set nothing.
        {"eval $'source\\n'r${V}m", "eval:1, source:0, *sh*:0, rm:0"},
        // A command that closes a backquoted text takes no word from its closing backquote.
        {"$U rm `printf`; $U rm `declare`", "printf:0, *sh*:2, $U:2, rm:1, declare:0, *sh*:2, $U:2, rm:1"},
        // read, mapfile and readarray without a name assign only REPLY and MAPFILE.
        {"$U rm&read''", "*sh*:1, $U:1, rm:0, read:0"},
        {"until r\"$U\"m;do r;done|mapfile''", "*sh*:0, rm:0, r:0, mapfile:0"},
        {"\"${U-rm}\"|eval''", "*sh*:0, rm:0, eval:0"},
        // "((" is two subshells in a text dash reads; in one bash reads it is arithmetic that
        // mentions U without assigning it.
        {"sh -c \"a()(((U\"')));r\"$U\"m'", "sh:2, U:0, *sh*:0, rm:0"},
        {"bash -c '(((U)));r\"$U\"m'", "bash:2, *sh*:0, rm:0"},
        {"`{ echo \"$\"{U}r\\\"\\\"m;}|sh`'(($'", "echo:2, sh:0, *sh*:0, rm:0, `{ echo \"$\"{U}r\\\"\\\"m;}|sh`'(($':0, (($:0"},
        // "." with no file sources nothing.
        {"echo .|sh|r\"$@\"m", "echo:1, sh:0, .:0, rm:0"},
    });
}

// A command substitution whose output only running would tell may print nothing: a program's word
// is also read without it, after the word as written. (The stand-ins e, z, q and h print nothing.)
TEST(ShWordsAsBashReads, SubstitutionsGluedToAProgramsWordMayPrintNothing) {
    testing::expect_commands(&parse, false, {
        {"`e`rm x", "e:0, `e`rm:1, rm:1"},
        {"$(z)rm x", "z:0, $(z)rm:1, rm:1"},
        {"\"$('')\"rm x", ":0, \"$('')\"rm:1, rm:1"},
        {"r`q`m x", "q:0, r`q`m:1, rm:1"},
        {"`z`\"${U-rm}\" x", "z:0, *sh*:1, `z`\"${U-rm}\":1, rm:1"},  // the default is what is left
        {"{r,x}$(z)m y", "z:0, {r,x}$(z)m:1, rm:2"},
        {"$(r$(z)m x)", "z:0, r$(z)m:1, rm:1, $(r$(z)m x):0"},
        {"sh -c '`e`rm x'", "sh:2, e:0, `e`rm:1, rm:1"},
        // What is left names a shell or sudo, read as such.
        {"sudo\"`h`\" rm x", "h:0, sudo\"`h`\":2, sudo:1, rm:1"},
        {"su$(x)do rm x", "x:0, su$(x)do:2, sudo:1, rm:1"},
        {"sudo\"``\" B=$(()) sh -c 'rm\nx'", "sudo:4, sh:2, rm:0, x:0"},  // a text of two lines
        {"su$(a)do su$(b)do -u r rm x", "a:0, b:0, su$(a)do:5, sudo:1, su$(b)do:4, sudo:2, rm:1"},
        {"s`q`h -c 'rm x'", "q:0, s`q`h:2, sh:2, rm:1"},
        {"echo rm x | s$(z)h", "echo:2, z:0, s$(z)h:0, sh:0, rm:1"},
        // Nothing is left: the next word is the program.
        {"$(z) rm x", "z:0, $(z):2, rm:1"},
        {"`e` rm x", "e:0, `e`:2, rm:1"},
        {"$X $(z) rm x", "z:0, *sh*:3, $X:3, $(z):2, rm:1"},
        {"$(z)$X sudo rm x", "z:0, *sh*:3, $(z)$X:3, sudo:1, rm:1"},
        {"$(z) sudo $(z) sh -c 'rm x'", "z:0, z:0, $(z):5, sudo:1, $(z):3, sh:2, rm:1"},
        {"echo rm x | $(z) sh", "echo:2, z:0, $(z):1, sh:0, rm:1"},  // fed what is piped in
        {"echo rm x | $X s$(z)h", "echo:2, z:0, *sh*:1, $X:1, s$(z)h:0, sh:0, rm:1"},
        // A printer so named prints into the shell; both words may hold one.
        {"$(z)echo rm x|sh", "z:0, $(z)echo:2, echo:2, sh:0, rm:1"},
        {"X=1 `z`\"echo\" rm x|s``h", "z:0, `z`\"echo\":2, echo:2, sh:0, rm:1"},
        {"$(z)echo rm x >f|sh", "z:0, $(z)echo:2, echo:2, sh:0"},
        {"$()printf 'rm x'|sh\"``\"", "printf:1, sh:0, rm:1"},
        {"<()echo rm x|$()sh", "echo:2, sh:0, rm:1"},
        {"(``printf 'rm x') |\\\n $(z)sh", "printf:1, z:0, $(z)sh:0, sh:0, rm:1"},
        {"``printf 'rm x' || $()sh", "printf:1, sh:0"},
        {"{ echo r``m x;}|sh /dev/stdin", "echo:2, sh:1, rm:1"},
        // A shell so named reads the here-document's script.
        {"s$(z)h <<E\nrm x\nE", "z:0, s$(z)h:0, sh:0, rm:1"},
        {"sh\"``\"<<\"\"\n\"rm\" x", "sh:0, rm:1"},
        {"s${U}h <<E\nrm x\nE", "sh:0, rm:1"},
        {"exec -a \"$(id)\" s`z`h <<E\nrm x\nE", "id:0, z:0, exec:3, s`z`h:0, sh:0, rm:1"},
        {"$(z) sh <<E\nrm x\nE", "z:0, $(z):1, sh:0, rm:1"},
        {"$U sh <<E\nrm x\nE\n<<E $U sh\nrm x\nE", "*sh*:1, $U:1, sh:0, rm:1, *sh*:1, $U:1, sh:0, rm:1"},
        {"<<E s$(z)h\nrm x\nE", "z:0, s$(z)h:0, sh:0, rm:1"},  // the here-document first
        {">()sh<<E\nrm x\nE", "sh:0, rm:1"},  // an empty process substitution expands to nothing
        {"<( )'sh'<<E\nrm x\nE", "sh:0, rm:1"},
        {"<()cat<<E\nrm x\nE", "cat:0"},
        {"Y=>(x) command bash <<E\nrm x\nE", "x:0, command:1, bash:0, rm:1"},  // after an assignment
        // A here-string's script so read.
        {"sh<<<\"r$(x)m x\"", "x:0, sh:0, rm:1"},
        {"`. /dev/stdin<<<\"r$(x)m x\"`", "x:0, .:1, rm:1, `. /dev/stdin<<<\"r$(x)m x\"`:0"},
        {"cat<<<\"r$(x)m x\"", "x:0, cat:0"},
        // Words that run no rm: data, an empty word, arithmetic and a process substitution, which
        // always expand to some text.
        {"echo $(z)rm", "z:0, echo:1"},
        {"echo `e`rm", "e:0, echo:1"},
        {"\"$(z)\" rm x", "z:0, \"$(z)\":2"},
        {"$(z)\"\" rm x", "z:0, $(z)\"\":2"},
        {"$((0))rm x", "$((0))rm:1"},
        {"<(z) rm x", "z:0, <(z):2"},
        {"s$((0))h <<E\nrm x\nE", "s$((0))h:0"},
        // A variable only the host gives may hold any text, none too: the word may name sh.
        {"s${HOME}h <<E\nrm x\nE", "*sh*:0, s${HOME}h:0, rm:1"},
    });
}

// sudo takes a word that begins with a name and "=" for a setting of the command's environment,
// whatever its value expands to, and an option's value for one however it is written.
TEST(ShWordsAsBashReads, SudosSettingsAndValuesHoldAnyExpansion) {
    testing::expect_commands(&parse, false, {
        {"sudo B=$(()) rm x", "sudo:1, rm:1"},
        {"sudo B=\"${X=\\ }\" rm x", "sudo:1, rm:1"},
        {"sudo A=`id` rm x", "id:0, sudo:1, rm:1"},
        {"sudo A=\"$(id)\" rm x", "id:0, sudo:1, rm:1"},
        {"sudo A=$(id) sh -c 'rm x'", "id:0, sudo:1, sh:2, rm:1"},
        {"sh -c 'sudo B=$(id) rm x'", "sh:2, id:0, sudo:1, rm:1"},
        {"su${U}do \"B=$(id)\" rm x", "id:0, *sh*:3, sudo:3, rm:1"},
        {"sudo -u \"$(id -un)\" rm x", "id:1, sudo:2, rm:1"},
    });
}

}  // namespace
}  // namespace zanthagent::cmdparsers::sh
