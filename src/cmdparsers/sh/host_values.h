// What only the host's environment tells: the values the shell gives variables of its own ("$BASH",
// "$SHELL": Variables::shell_value, defined here), and program words whose value the host alone
// gives, which may name any program, a shell among them.
#pragma once

#include <string_view>

namespace zanthagent::cmdparsers::sh::expand {

class Variables;

// Whether the program's word `word` (quotes and all) may name any program, its value told by the
// host's environment alone: it refers, after the last "/" it spells (a directory before that
// leaves the name told), to a variable that may hold the host's value where the word is read, one
// the line does not surely give a value before it. Positional and special parameters, command
// substitutions (whose output only running tells) and the variables the shell gives a value of
// its own do not count. Without `variables` (where the line's values are not known) every variable
// counts, the shell's own and "$0" too: each may name a shell.
bool host_names_program(std::string_view word, Variables* variables);

}  // namespace zanthagent::cmdparsers::sh::expand
