// Values that bash evaluates again once it has expanded them. Arithmetic evaluates the value of
// each name it meets as an expression in its turn: the subscripts in that value are expanded, which
// runs their substitutions, and the names in it are evaluated in turn. A prompt's expansion
// ("${X@P}", and PS4 before each command that xtrace traces) runs the substitutions in the value.
// What such a place of the line runs with the values the line gives (values.h) is handed to the
// walk as texts it reads where the place is: here-documents' bodies, which expand as a subscript
// and a prompt do, and "*" where a bound left a value out, which may then run any program.
//
// The places differ in what the shell expands before the evaluation: "((…))", "$((…))", a
// subscript and the operands of "[[ A -eq B ]]" are expanded once, as double-quoted text (a
// subscript written there is not expanded again); let's words and an integer's declaration are
// expanded as words, and their meaning evaluated, its subscripts expanded once more. A value's own
// text is never expanded outside its subscripts: "$(rm x)" as a value evaluated is only an error.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "cmdparsers/builtin_runs.h"

namespace zanthagent::cmdparsers::sh::expand {

class Variables;

// What was read as evaluated again for a line: the names whose values were, as arithmetic and as
// prompts apart, and the references in values' subscripts, each read once however often the line
// evaluates it.
class Evaluated {
public:
    // True the first time `name` is asked for as `how`.
    bool first(char how, std::string_view name) {
        key_.assign(1, how);
        key_.append(name);
        return seen_.insert(key_).second;
    }

private:
    std::unordered_set<std::string> seen_;
    std::string key_;
};

// What evaluating each of runs.evaluated (words of `text`) runs, appended to runs.texts (built in
// runs.buffer), each text once. `positional_set`: positional parameters the line does not tell
// may be set where the words are.
void evaluated_runs(std::string_view text, Variables& variables, bool positional_set, BuiltinRuns& runs);

}  // namespace zanthagent::cmdparsers::sh::expand
