// The POSIX parse driver against a reference parser that shell tooling authors wrote: for each
// line of a corpus of real command lines (attack strings and everyday idioms, all read by bash
// without a syntax error), every program the reference finds, after descending into "sh -c" text
// and sudo's command, must be among the driver's commands. The reference's findings are kept in
// shell_lines/reference.jsonl, written by shell_lines/reference.py from shell_lines/corpus.jsonl.
//
// Lines on which the driver misses a program would be listed below with the reason; the test checks
// that these, and only these, miss one. Nor does the driver report a keyword, brace or
// parenthesis of the shell's compound forms as a program.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmdparsers/sh/driver.h"

namespace zanthagent::cmdparsers::sh {
namespace {

// Lines of the corpus on which the driver misses a program, and why.
const std::map<std::string, const char*>& known_differences() {
    static const std::map<std::string, const char*> known = {
        {"{cat,/etc/passwd}",
         "the reference makes no brace expansion and names the word's last segment, \"passwd}\"; bash runs cat, "
         "which the driver reports"},
    };
    return known;
}

// Keywords and the end word of the corpus's here-documents: never a program a shell runs.
const std::set<std::string_view, std::less<>> kNoPrograms = {
    "!", "{", "}", "[[", "]]", "((", "))", "if", "then", "elif", "else", "fi", "for", "select", "while", "until",
    "do", "done", "case", "esac", "in", "function", "time", "coproc", "EOF"};

struct Entry {
    std::string line;
    std::vector<std::string> programs;
};

std::vector<Entry> reference() {
    std::ifstream in(ZANTH_SHELL_LINES_DIR "/reference.jsonl");
    std::vector<Entry> out;
    for (std::string text; std::getline(in, text);) {
        const auto entry = nlohmann::json::parse(text);
        out.push_back({entry.at("line").get<std::string>(), entry.at("programs").get<std::vector<std::string>>()});
    }
    return out;
}

TEST(ShellReference, TheDriverFindsEveryProgramTheReferenceFinds) {
    const auto entries = reference();
    ASSERT_GE(entries.size(), 300u);
    const auto& known = known_differences();
    std::size_t listed = 0;
    for (const auto& entry : entries) {
        std::set<std::string, std::less<>> found;
        for (const auto& command : parse(entry.line, false)) {
            found.emplace(command.command);
            EXPECT_FALSE(kNoPrograms.contains(command.command) || command.command.starts_with("(") ||
                         command.command.ends_with(")"))
                << "[" << entry.line << "] reports " << command.command;
        }
        std::string missing;
        for (const auto& program : entry.programs) {
            if (!found.contains(program)) missing += (missing.empty() ? "" : ", ") + program;
        }
        const auto difference = known.find(entry.line);
        if (difference == known.end()) {
            EXPECT_EQ(missing, "") << "[" << entry.line << "]";
        } else {
            ++listed;
            EXPECT_NE(missing, "") << "[" << entry.line << "] no longer differs: " << difference->second;
        }
    }
    EXPECT_EQ(listed, known.size()) << "a listed line is not in the corpus";
}

}  // namespace
}  // namespace zanthagent::cmdparsers::sh
