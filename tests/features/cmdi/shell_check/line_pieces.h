// What the line generator's files share: the programs and builtins lines name, escapes of a
// character, the joining of two pieces of a line, and a script written so that it reads as itself
// inside a substitution, backquotes or an unquoted here-document.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zanthagent::features::cmdi::shell_check::line_pieces {

// Programs that do nothing but record themselves.
inline const std::vector<std::string> kPlainPrograms = {"rm",   "id",   "ls",     "cat",  "touch",  "mkdir", "wget",
                                                        "curl", "nc",   "python", "perl", "whoami", "uname"};
inline const std::vector<std::string> kShells = {"sh", "bash", "dash"};
// Wrappers the generator puts in front of a program or a shell: each starts what follows it.
inline const std::vector<std::string> kRunners = {
    "env",     "nice",    "nohup",   "timeout", "setsid", "stdbuf",    "ionice",   "taskset",     "chrt",
    "flock",   "chroot",  "unshare", "nsenter", "doas",   "pkexec",    "runuser",  "strace",      "ltrace",
    "valgrind", "fakeroot", "systemd-run", "xvfb-run", "dbus-launch", "catchsegv", "su", "sg", "script",
    "watch",   "xargs",   "find",    "busybox"};
// Builtins that run nothing.
inline const std::vector<std::string> kBuiltins = {"echo", "printf", "true", "false", ":"};

inline std::string hex(unsigned char c) {
    char out[8];
    std::snprintf(out, sizeof out, "\\x%02x", static_cast<unsigned>(c));
    return out;
}

inline std::string octal(unsigned char c, bool leading_zero) {
    char out[8];
    std::snprintf(out, sizeof out, leading_zero ? "\\0%03o" : "\\%03o", static_cast<unsigned>(c));
    return out;
}

inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Joins two pieces of a line with an operator, spaced where the shell would otherwise read one
// operator across the joint (";" before "&>" reads ";&", "|" before "&>" reads "|&").
inline std::string joined(const std::string& left, const std::string& op, const std::string& right) {
    const bool tight = !op.empty() && op.back() != ' ' && op.back() != '\n' && !right.empty() &&
                       (right.front() == '&' || right.front() == '>' || right.front() == '<' || right.front() == '|');
    return left + op + (tight ? " " : "") + right;
}

// Lines that follow the here-documents of a line, one after the other.
inline std::string tail_joined(const std::string& first, const std::string& second) {
    if (first.empty()) return second;
    if (second.empty()) return first;
    return first + "\n" + second;
}

// A script as the body of a compound command or group: closed so that a keyword or "}" may follow.
inline std::string closed(const std::string& script) {
    if (script.empty()) return ": ; ";
    if (script.back() == '\n') return script;
    if (script.back() == '&') return script + " ";
    return script + "; ";
}

// A script inside "$(" and ")": a leading "(" spaced, so that it does not read as arithmetic.
inline std::string substituted(const std::string& script) {
    return "$(" + (!script.empty() && script.front() == '(' ? " " + script : script) + ")";
}

// Inside backquotes a backslash escapes only "\", "`" and "$": escaped so, a script reads as itself.
inline std::string backquoted(std::string_view script) {
    std::string out = "`";
    for (const char c : script) {
        if (c == '\\' || c == '`' || c == '$') out += '\\';
        out += c;
    }
    return out + "`";
}

// Inside an unquoted here-document a backslash escapes "\", "`" and "$" as well.
inline std::string here_body_escaped(std::string_view script) {
    std::string out;
    for (const char c : script) {
        if (c == '\\' || c == '`' || c == '$') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace zanthagent::features::cmdi::shell_check::line_pieces
