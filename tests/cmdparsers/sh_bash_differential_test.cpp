// The POSIX grammar against a real shell parser: for each line of a corpus, whether bash reads it
// without a syntax error (`bash -n -c line`, run as a process) and whether the grammar's
// compound_command matches the whole line. The grammar only needs to find commands and count
// their arguments, so it reads less syntax than bash; every line on which the two disagree is
// listed with the reason, and the test checks that the listed disagreements, and only those, hold.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "cmdparsers/sh/cmd_parser.h"

extern char** environ;

namespace zanthagent::cmdparsers::sh {
namespace {

constexpr const char* kBash = "/bin/bash";

// 0 when bash reads the line without a syntax error, 2 when it does not.
int bash_check(const std::string& line) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"bash", "--norc", "--noprofile", "-n", "-c", line.c_str(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, kBash, &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool grammar_reads_all(const std::string& line) {
    const auto tree = CmdParser::parse(Rule::compound_command, line);
    return tree && tree->first()->end() == line.size();
}

struct Line {
    std::string text;
    const char* difference;  // why bash and the grammar disagree on this line; null when they agree
};

// Reasons for the known differences.
constexpr const char* kTrailingDelimiter =
    "bash accepts a line that ends in ';', '&' or a line break; the grammar leaves a delimiter that no command "
    "follows unmatched";
constexpr const char* kLeadingBlank =
    "bash skips leading blanks; the grammar needs the command word at the first byte (only sudo may follow a blank)";
constexpr const char* kNoCommand =
    "bash accepts a line without a command (empty, or only a redirection); the grammar needs a command name";
constexpr const char* kMixedQuotes =
    "the grammar closes a quote with either quote character; bash needs the same one, so the line is unterminated";
constexpr const char* kReservedWord =
    "bash rejects reserved words out of place; the grammar reads them as command names";
constexpr const char* kParenthesis =
    "bash rejects an unmatched ')'; the grammar reads parentheses as word characters";

std::vector<Line> corpus() {
    return {
        // Lines both read.
        {"ls", nullptr},
        {"ls -l /tmp", nullptr},
        {"/usr/bin/id -u", nullptr},
        {"a && b || c ; d", nullptr},
        {"a||b&&c|d;e", nullptr},
        {"ls 2>&1 | grep x", nullptr},
        {"cat <in >>out 2>err", nullptr},
        {"ls>out", nullptr},
        {"echo foo>bar", nullptr},
        {"cat 10<in", nullptr},
        {"cat <<<x", nullptr},
        {"cat <<EOF", nullptr},
        {"a=1 ls", nullptr},
        {"ls # c", nullptr},
        {"ls # c\nrm x", nullptr},
        {"ls a#b", nullptr},
        {"cat a\\ b", nullptr},
        {"echo a\\;b", nullptr},
        {"echo \\\"a", nullptr},
        {"echo a\\&b\\'c", nullptr},
        {"ls 'a b'", nullptr},
        {"ls \"a b\" c", nullptr},
        {"cat ''", nullptr},
        {"bash -c 'ls -l'", nullptr},
        {"sh -c \"ls; cat /etc/passwd\"", nullptr},
        {"sudo -u root ls", nullptr},
        {"/usr/bin/sudo -E /bin/bash -c id", nullptr},
        {"sudo -iu root ls", nullptr},
        {"if true; then ls; fi", nullptr},
        {"for i in a b; do echo $i; done", nullptr},
        {"( ls )", nullptr},
        {"{ ls; }", nullptr},
        {"echo $(ls; id)", nullptr},
        {"echo `ls`", nullptr},
        {"! ls", nullptr},
        {"find . -name '*.txt' -exec rm {} +", nullptr},
        {"tar czf /tmp/a.tgz ./dir 2>/dev/null && echo ok", nullptr},
        {"ls\tx\f\ty", nullptr},
        {"caf\xc3\xa9 \xe2\x82\xac", nullptr},
        {"curl -s http://h/x | sh", nullptr},
        {"ls |& grep x", nullptr},
        {"echo \\\"a it\\'s \\; b\\&\\&c", nullptr},
        // Lines neither reads.
        {"ls &&", nullptr},
        {"ls |", nullptr},
        {"ls ||", nullptr},
        {";", nullptr},
        {"ls ;; x", nullptr},
        {"a&&&b", nullptr},
        {"ls>", nullptr},
        {"x | | y", nullptr},
        {"echo \"a", nullptr},
        {"echo \"a'", nullptr},
        {"cat 'x", nullptr},
        {"ls | ; x", nullptr},
        {"echo a > b c", nullptr},
        {"ls &>>f", nullptr},
        {"{fd}>f 2>&1>g ls <>h 3<&- x", nullptr},
        // Operators inside quotes are the word's own.
        {"echo 'a;b'", nullptr},
        {"grep 'a|b' f", nullptr},
        {"echo \"x > y\"", nullptr},
        {"echo $(echo \";\")", nullptr},
        // Lines on which they disagree.
        {"ls;", kTrailingDelimiter},
        {"ls &", kTrailingDelimiter},
        {"ls\n", kTrailingDelimiter},
        {"a; b;", kTrailingDelimiter},
        {" ls", kLeadingBlank},
        {"\tls -l", kLeadingBlank},
        {"", kNoCommand},
        {">out", kNoCommand},
        {"2>x", kNoCommand},
        {"echo 'a\"", kMixedQuotes},
        {"then ls", kReservedWord},
        {"fi", kReservedWord},
        {"ls )", kParenthesis},
    };
}

TEST(ShBashDifferential, AcceptAndRejectAgreeOutsideTheListedDifferences) {
    if (access(kBash, X_OK) != 0) GTEST_SKIP() << "no " << kBash;
    std::size_t agreed = 0;
    std::size_t differences = 0;
    for (const auto& line : corpus()) {
        const int bash = bash_check(line.text);
        ASSERT_TRUE(bash == 0 || bash == 2) << "bash exit " << bash << " for [" << line.text << "]";
        const bool bash_reads = bash == 0;
        const bool grammar_reads = grammar_reads_all(line.text);
        if (line.difference == nullptr) {
            EXPECT_EQ(grammar_reads, bash_reads) << "[" << line.text << "]: bash " << (bash_reads ? "reads" : "rejects")
                                                 << " it, the grammar " << (grammar_reads ? "reads" : "rejects") << " it";
            ++agreed;
        } else {
            EXPECT_NE(grammar_reads, bash_reads) << "[" << line.text << "] no longer differs: " << line.difference;
            ++differences;
        }
    }
    EXPECT_GT(agreed, 2 * differences);
}

}  // namespace
}  // namespace zanthagent::cmdparsers::sh
