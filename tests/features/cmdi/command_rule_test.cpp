/*
 * Checks the form a policy's command rule takes inside the inspector. parse_action and
 * glob_pattern are tried alone first, then from_policy, which uses the same readings to build a
 * CommandRuleInternal, and last compare_rank, which orders the built rules. The second argument of
 * from_policy says whether names compare ignoring case.
 */
#include "features/cmdi/command_rule.h"

#include <gtest/gtest.h>

#include <vector>

#include "cmdi_policy_builders.h"

namespace zanthagent::features::cmdi {
namespace {

using namespace testing;

// Only the exact lower-case words act. Any other text, a differently cased one included, reads as
// Ignore, so a mistyped action makes a rule harmless instead of failing.
TEST(CommandRule, Actions) {
    EXPECT_EQ(parse_action("block"), CommandAction::Block);
    EXPECT_EQ(parse_action("report"), CommandAction::Report);
    EXPECT_EQ(parse_action("ignore"), CommandAction::Ignore);
    EXPECT_EQ(parse_action("Block"), CommandAction::Ignore);
    EXPECT_EQ(parse_action(""), CommandAction::Ignore);
}

TEST(CommandRule, GlobPatterns) {
    EXPECT_EQ(glob_pattern("ls*"), "ls.*");
    // The dot is escaped and the star becomes ".*", so "tool2.*" asks for a real dot after tool2.
    EXPECT_EQ(glob_pattern("tool2.*"), "tool2\\..*");
    EXPECT_EQ(glob_pattern("a#$&()+-.?[]^{|}~b"), "a\\#\\$\\&\\(\\)\\+\\-\\.\\?\\[\\]\\^\\{\\|\\}\\~b");
    // A backslash is copied, and so is the character after it.
    EXPECT_EQ(glob_pattern("a\\*b*"), "a\\*b.*");
    // The dot after a backslash is already escaped and must not get a second backslash.
    EXPECT_EQ(glob_pattern("\\.x"), "\\.x");
}

TEST(CommandRule, Conversion) {
    const auto literal = CommandRuleInternal::from_policy(rule("block", "r1", "tool2.1", exact("/A")), false);
    EXPECT_EQ(literal.rule_id, "r1");
    // Without a star the text stays as written and no pattern is built, even though it holds a
    // dot.
    EXPECT_EQ(literal.command, "tool2.1");
    EXPECT_FALSE(literal.command_glob);
    EXPECT_EQ(literal.action, CommandAction::Block);
    EXPECT_EQ(literal.path.debug(),
              "RequestPath(Some(PathPredicate { exact: Some(\"/a\"), starts_with: None, method: None }))");

    const auto glob = CommandRuleInternal::from_policy(rule("report", "r2", "tool2.*"), false);
    ASSERT_TRUE(glob.command_glob);
    EXPECT_TRUE(glob.command_glob->is_match("tool2.10"));
    // The pattern ignores case even though the conversion was told that names do not.
    EXPECT_TRUE(glob.command_glob->is_match("TOOL2.10"));
    EXPECT_FALSE(glob.command_glob->is_match("tool2x10"));

    // A pattern that does not compile leaves a literal command.
    const auto broken = CommandRuleInternal::from_policy(rule("block", "r3", "x*\\"), false);
    // The backslash at the end escapes nothing, which makes the regular expression invalid.
    EXPECT_FALSE(broken.command_glob);
    EXPECT_EQ(broken.command, "x*\\");

    // Where names compare ignoring case the command and its pattern are upper-cased.
    const auto upper = CommandRuleInternal::from_policy(rule("block", "r4", "straße*"), true);
    // Upper-casing can lengthen a name, as ß becomes SS, so the pattern has to come from the
    // converted text.
    EXPECT_EQ(upper.command, "STRASSE*");
    ASSERT_TRUE(upper.command_glob);
    EXPECT_EQ(upper.command_glob->pattern_text(), "STRASSE.*");
}

// Having a command counts first, then having a path, then the action. So d, which ignores ls,
// outranks c, which blocks with a path but names no command, and f, a report with a path, outranks
// e, a block without one.
TEST(CommandRule, RankFromLeastToGreatest) {
    const std::vector<CommandRuleInternal> ascending = {
        CommandRuleInternal::from_policy(rule("ignore", "a"), false),
        CommandRuleInternal::from_policy(rule("block", "b"), false),
        CommandRuleInternal::from_policy(rule("block", "c", std::nullopt, exact("/x")), false),
        CommandRuleInternal::from_policy(rule("ignore", "d", "ls"), false),
        CommandRuleInternal::from_policy(rule("block", "e", "ls"), false),
        CommandRuleInternal::from_policy(rule("report", "f", "ls", exact("/x")), false),
        CommandRuleInternal::from_policy(rule("block", "g", "ls", exact("/x")), false),
    };
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        // Neighbours are compared both ways round, so a comparison that is not symmetric fails
        // too.
        EXPECT_TRUE(std::is_lt(compare_rank(ascending[i], ascending[i + 1]))) << ascending[i].rule_id;
        EXPECT_TRUE(std::is_gt(compare_rank(ascending[i + 1], ascending[i]))) << ascending[i].rule_id;
    }
    // Neither the id nor the command text ranks.
    EXPECT_EQ(compare_rank(CommandRuleInternal::from_policy(rule("block", "x", "a"), false),
                           CommandRuleInternal::from_policy(rule("block", "y", "zz*"), false)),
              std::weak_ordering::equivalent);
}

}  // namespace
}  // namespace zanthagent::features::cmdi
