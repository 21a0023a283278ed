// The shell's own builtins and keywords, and what each runs from its words: bash's (`compgen -b
// -k`) and dash's, settled one by one against the real bash. Most run nothing the line does not
// show already; these run what their words hold:
//  - a command: exec, command, builtin, jobs -x read the rest of their words as a command of its
//    own (options first);
//  - a text of the same shell: eval (its words joined), trap (its action), mapfile and readarray
//    (the callback of -C), compgen (the command of -C, the word list of -W, whose substitutions
//    run);
//  - the subscripts of the names they are given, and of the arithmetic they evaluate, which bash
//    evaluates, running their substitutions (subscripts.h): declare, typeset and local (with the
//    values of integers and the words of arrays' values), let, printf -v, test and [ -v, read,
//    unset, wait -p; export, readonly, getopts and mapfile refuse such names before they read them;
//  - the values that bash evaluates again (evaluated_values.h): let's words, an integer's values,
//    the operands of [[ -eq and the like, and PS4 once set turns xtrace on;
//  - an alias's value, wherever its name is run as a command;
//  - a file: source and . (read elsewhere), enable -f (a shared object).
// Keywords are read by the reader of compound forms.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "cmdparsers/builtin_runs.h"
#include "cmdparsers/text_chunks.h"

namespace zanthagent::cmdparsers::sh::builtins {

// What a builtin runs from its words, as bits.
enum Runs : std::uint8_t {
    kNothing = 0,
    kCommand = 1 << 0,     // its words, as a command of their own
    kText = 1 << 1,        // a text of the same shell given in its words
    kFile = 1 << 2,        // a file it reads or loads
    kSubscripts = 1 << 3,  // the subscripts of the names it is given
    kAlias = 1 << 4,       // the values of the aliases it defines, where their names are run
    kKeyword = 1 << 5,     // a reserved word, read by the reader of compound forms
    kOptions = 1 << 6,     // the shell's options it sets: with xtrace on, PS4 is expanded as a prompt
};

struct Builtin {
    std::string_view name;
    std::uint8_t runs = kNothing;
    bool bash = false;  // a builtin or keyword of bash
    bool dash = false;  // a builtin of dash
};

// Every builtin and keyword of bash and every builtin of dash.
std::span<const Builtin> table();

// Of what the builtin `name` runs, what the walk reads from its words (kCommand, kText,
// kSubscripts, kAlias, kOptions); none for any other name. Most programs are told apart by their name's
// length and first byte alone.
std::uint8_t read_runs(std::string_view name);

// Whether the words of the builtin `name` are to be read: `words` as far as the grammar read
// them, `rest` the text after those. A builtin that reads only names runs nothing where no word
// holds a subscript (or an array's words), unless it evaluates values (let, an integer's
// declaration); set, unless an "x" may turn xtrace on.
bool reads_words(std::string_view name, std::string_view words, std::string_view rest);

// What the builtin `name`, whose words go on at `after_name` of `text`, runs (see BuiltinRuns);
// `out` is cleared first. A builtin that passes its words on to another, or to sudo, is read on
// through them: the programs on the way, then the command or the texts of the last. Each word is
// read once. Substitutions already read stand as `tokens` in the text and stay so in the texts
// built.
void read(std::string_view text, std::uint32_t after_name, std::string_view name, const SubstitutionTokens& tokens,
          BuiltinRuns& out);

// The same for a program given its arguments without a shell: each run of non-blank bytes after
// `after_name` is a word.
void read_arguments(std::string_view text, std::uint32_t after_name, std::string_view name,
                    const SubstitutionTokens& tokens, BuiltinRuns& out);

// What the words of a test command ("[[ … ]]", between its brackets) run: the substitutions of
// the subscripts bash evaluates in them, those of the names after -v and of the operands of the
// operators that compare numbers, as texts in `out` (cleared first).
void read_test(std::string_view words, const SubstitutionTokens& tokens, BuiltinRuns& out);

// Makes each "<<" that opens a here-document in an alias's value, from `from` of `text`, an input
// redirection: bash takes the body from the lines after the alias's name, not from the value.
void here_documents_read_on(std::string& text, std::size_t from);

}  // namespace zanthagent::cmdparsers::sh::builtins
