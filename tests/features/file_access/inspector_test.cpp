// The decision for a file open: rule trees by location, rule rank, request predicates, the
// address allow-list, the switch of the policy and relative paths.
#include <gtest/gtest.h>

#include "file_access_fixture.h"

namespace zanthagent::features::file_access {
namespace {

using agent::logging::Level;
using testing::InspectorUnderTest;
using testing::open_request;
using testing::outcomes;
using testing::policy;

constexpr auto Read = FileAccessModeInternal::Read;
constexpr auto Write = FileAccessModeInternal::Write;
constexpr auto IGNORE = FileAccessAction::Ignore;
constexpr auto REPORT = FileAccessAction::Report;
constexpr auto BLOCK = FileAccessAction::Block;

// The argument is pasted in unescaped as the value of the data member, so it must be a complete
// JSON value. Cases that need the switch off, or no data member, spell out the whole document
// instead.
std::string with_rules(std::string_view data) {
    return R"({"policy_id":"lfi","version":3,"enabled":true,"data":)" + std::string(data) + "}";
}

// The extra text goes in just before the closing brace, so it must start with a comma, as in
// ,"request_path":"/home". Nothing is escaped: a quote or backslash in the path would break the
// JSON.
std::string open_of(std::string_view path, std::string_view mode, std::string_view extra = "") {
    return R"({"file_path":")" + std::string(path) + R"(","dir_classification":"System","mode":")" +
           std::string(mode) + "\"" + std::string(extra) + "}";
}

struct Case {
    const char* name;
    std::string policy;
    std::string open;
    // The read result comes ahead of the write result. An empty list means the open was not judged
    // at all, which differs from a judged path that no rule matches: that one still yields an
    // Ignore entry for each mode asked for.
    std::vector<FileAccessApplyResults> expected;
};

TEST(FileAccessInspector, DecisionsForFileOpens) {
    const std::string etc_block = with_rules(R"({"read_rules":[{"action":"block","rule_id":"etc","os_path":"/etc"}]})");
    // "/srv" and "/srv/" are one location, so all three rules compete there. The block stands
    // between two reports, so neither keeping the first rule nor keeping the last would give the
    // expected "blk".
    const std::string ranked = with_rules(R"({"read_rules":[
        {"action":"report","rule_id":"rep","os_path":"/srv"},
        {"action":"block","rule_id":"blk","os_path":"/srv"},
        {"action":"report","rule_id":"rep-again","os_path":"/srv/"}]})");
    // The rule on / has no predicate and catches what the three rules on /var refuse. "/Admin" is
    // capitalised in the rule and "/ADMIN" in a request, so both sides have to be lower-cased to
    // meet. A POST to /api/v2 satisfies "api" and "api-v2" alike; both report, so the exact path
    // decides.
    const std::string predicates = with_rules(R"({"read_rules":[
        {"action":"report","rule_id":"root","os_path":"/"},
        {"action":"block","rule_id":"admin-only","os_path":"/var","path":{"exact":"/Admin"}},
        {"action":"report","rule_id":"api","os_path":"/var","path":{"starts_with":"/api","method":"POST"}},
        {"action":"report","rule_id":"api-v2","os_path":"/var","path":{"exact":"/api/v2"}}]})");
    // Depth decides before action: for /srv/app/secrets/public.pem the ignore rule on the file
    // beats the block rule on its directory. Action texts are case-sensitive, unlike predicate
    // texts, so "Block" counts as ignore. Reads and writes have separate trees, so /tmp/upload
    // opened for both gives "anywhere" for the read and "w-tmp" for the write.
    const std::string layered = with_rules(R"({"read_rules":[
        {"action":"report","rule_id":"anywhere"},
        {"action":"block","rule_id":"secrets","os_path":"/srv/app/secrets"},
        {"action":"ignore","rule_id":"public","os_path":"/srv/app/secrets/public.pem"},
        {"action":"Block","rule_id":"capital","os_path":"/opt"},
        {"action":"block","rule_id":"dot","os_path":""}],
        "write_rules":[{"action":"block","rule_id":"w-tmp","os_path":"/tmp"}]})");
    // Paths are normalised before the lookup: /var/www/../../etc/./passwd loses www and var to the
    // two dot-dots and becomes /etc/passwd. When every predicate at the deepest location fails,
    // the search goes back up: /var/x with request path /home is refused by the three rules at
    // /var and ends at the rule on /. A missing request path does not fail an exact predicate
    // given without a method, so there "admin-only" applies.
    const Case cases[] = {
        {"rule on a directory governs the files below it", etc_block, open_of("/etc/passwd", "Read"),
         {{"etc", BLOCK, Read}}},
        {"the location itself", etc_block, open_of("/etc", "Read"), {{"etc", BLOCK, Read}}},
        {"read-write without write rules", etc_block, open_of("/etc/passwd", "ReadWrite"),
         {{"etc", BLOCK, Read}, {"", IGNORE, Write}}},
        {"write without write rules", etc_block, open_of("/etc/passwd", "Write"), {{"", IGNORE, Write}}},
        {"components, not text prefixes", etc_block, open_of("/etcetera/passwd", "Read"), {{"", IGNORE, Read}}},
        {"dot-dot is resolved before matching", etc_block, open_of("/var/www/../../etc/./passwd", "Read"),
         {{"etc", BLOCK, Read}}},
        {"repeated separators", etc_block, open_of("//etc//shadow", "Read"), {{"etc", BLOCK, Read}}},
        {"outside every rule", etc_block, open_of("/home/u/x", "Read"), {{"", IGNORE, Read}}},
        {"block outranks report at one location", ranked, open_of("/srv/x", "Read"), {{"blk", BLOCK, Read}}},
        {"predicate fails at depth: the rule above applies", predicates,
         open_of("/var/x", "Read", R"(,"request_path":"/home")"), {{"root", REPORT, Read}}},
        {"predicate texts are lower-cased", predicates, open_of("/var/x", "Read", R"(,"request_path":"/ADMIN")"),
         {{"admin-only", BLOCK, Read}}},
        {"method must match when both are given", predicates,
         open_of("/var/x", "Read", R"(,"request_path":"/api/v1","method":"GET")"), {{"root", REPORT, Read}}},
        {"method matches", predicates, open_of("/var/x", "Read", R"(,"request_path":"/api/v1","method":"post")"),
         {{"api", REPORT, Read}}},
        {"an exact path outranks a prefix of the same action", predicates,
         open_of("/var/x", "Read", R"(,"request_path":"/api/v2","method":"post")"), {{"api-v2", REPORT, Read}}},
        {"no request path: a lone exact predicate still matches", predicates, open_of("/var/x", "Read"),
         {{"admin-only", BLOCK, Read}}},
        {"a rule without location covers every path", layered, open_of("/usr/lib/x.so", "Read"),
         {{"anywhere", REPORT, Read}}},
        {"deeper location wins", layered, open_of("/srv/app/secrets/key.pem", "Read"), {{"secrets", BLOCK, Read}}},
        {"a rule on the file itself", layered, open_of("/srv/app/secrets/public.pem", "Read"),
         {{"public", IGNORE, Read}}},
        {"an unknown action text ignores", layered, open_of("/opt/tool", "Read"), {{"capital", IGNORE, Read}}},
        {"write tree for writes", layered, open_of("/tmp/upload", "Write"), {{"w-tmp", BLOCK, Write}}},
        {"both trees for read-write", layered, open_of("/tmp/upload", "ReadWrite"),
         {{"anywhere", REPORT, Read}, {"w-tmp", BLOCK, Write}}},
        {"the root path", layered, open_of("/", "Read"), {{"anywhere", REPORT, Read}}},
        {"no rules at all", with_rules("{}"), open_of("/etc/passwd", "ReadWrite"),
         {{"", IGNORE, Read}, {"", IGNORE, Write}}},
        {"empty rule lists", with_rules(R"({"read_rules":[],"write_rules":[]})"), open_of("/etc/passwd", "Read"),
         {{"", IGNORE, Read}}},
        {"no data", R"({"policy_id":"lfi","version":3,"enabled":true})", open_of("/etc/passwd", "Read"),
         {{"", IGNORE, Read}}},
        {"switched off by the policy", R"({"policy_id":"lfi","version":3,"enabled":false,"data":{"read_rules":[
            {"action":"block","rule_id":"etc","os_path":"/etc"}]}})", open_of("/etc/passwd", "Read"), {}},
        {"allowed remote address", with_rules(R"({"ip_whitelist":["10.0.0.7"],"read_rules":[
            {"action":"block","rule_id":"etc","os_path":"/etc"}]})"),
         open_of("/etc/passwd", "Read", R"(,"remote_address":"10.0.0.7")"), {}},
        {"allow-list entries are whole texts, not networks", with_rules(R"({"ip_whitelist":["10.0.0.0/8"],
            "read_rules":[{"action":"block","rule_id":"etc","os_path":"/etc"}]})"),
         open_of("/etc/passwd", "Read", R"(,"remote_address":"10.0.0.7")"), {{"etc", BLOCK, Read}}},
        {"relative path", etc_block, open_of("etc/passwd", "Read"), {}},
        {"dot-dot that climbs out of a relative path stays relative", etc_block, open_of("../etc/passwd", "Read"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InspectorUnderTest t(policy(c.policy));
        EXPECT_EQ(outcomes(t.inspector->apply(open_request(c.open))), c.expected);
    }
}

TEST(FileAccessInspector, EqualRulesAtOneLocationKeepTheFirst) {
    // The first two rules are equal once compiled: /etc/./ becomes /etc, "/A" becomes "/a", and
    // the method "*" is the same as none. With action and predicate tied, the order in the policy
    // decides, so swapping them would change the rule id reported.
    InspectorUnderTest t(policy(with_rules(R"({"read_rules":[
        {"action":"block","rule_id":"first","os_path":"/etc","path":{"starts_with":"/a","method":"*"}},
        {"action":"block","rule_id":"second","os_path":"/etc/./","path":{"starts_with":"/A"}},
        {"action":"block","rule_id":"other-location","os_path":"/etc/ssl"}]})")));
    EXPECT_EQ(outcomes(t.inspector->apply(open_request(open_of("/etc/hosts", "Read", R"(,"request_path":"/a")")))),
              (std::vector<FileAccessApplyResults>{{"first", BLOCK, Read}}));
    // Each insertion is logged at Debug with the compiled rule.
    std::vector<std::string> inserted;
    for (const auto& r : t.logger->records()) {
        if (r.level == Level::Debug) inserted.push_back(r.message);
    }
    ASSERT_EQ(inserted.size(), 3u);
    // The text shows the compiled rule, not the JSON: the method "*" has turned into None.
    EXPECT_EQ(inserted[0],
              "LFI inserting rule FileAccessRuleInternal { rule_id: \"first\", action: BLOCK, os_path: "
              "OSComparablePathBuf { original: \"/etc\" }, request_path: RequestPath(Some(PathPredicate { exact: "
              "None, starts_with: Some(\"/a\"), method: None })) }");
    EXPECT_EQ(t.logger->records()[0].target, "zanthagent::features::file_access");
}

TEST(FileAccessInspector, WithoutPolicyNothingIsJudgedButPathsAreDiscovered) {
    InspectorUnderTest t(std::nullopt);
    EXPECT_FALSE(t.inspector->enabled());
    EXPECT_TRUE(t.inspector->apply(open_request(open_of("/etc/passwd", "ReadWrite"))).empty());
    // One read-write open is offered as two records, the read first.
    EXPECT_EQ(t.discovered(), (std::vector<std::string>{"Read /etc/passwd", "Write /etc/passwd"}));
}

TEST(FileAccessInspector, EveryAbsolutePathGoesToDiscoveryWhateverTheRules) {
    const std::string etc_block = R"({"ip_whitelist":["10.0.0.7"],"read_rules":[
        {"action":"block","rule_id":"etc","os_path":"/etc"}]})";
    InspectorUnderTest on(policy(with_rules(etc_block)));
    on.inspector->apply(open_request(open_of("/etc/passwd", "Read")));
    // Comes from the allowed address, so the rule on /etc is not applied, yet the path is offered,
    // already resolved from /etc/x/../hosts to /etc/hosts.
    on.inspector->apply(open_request(open_of("/etc/x/../hosts", "Write", R"(,"remote_address":"10.0.0.7")")));
    on.inspector->apply(open_request(open_of("/var/log/app.log", "ReadWrite")));
    on.inspector->apply(open_request(open_of("data/x.txt", "Read")));
    // Four opens give 1 + 1 + 2 + 0 records: the read-write open counts twice and the relative
    // path not at all. discovered() also empties the queue, which the checks after it rely on.
    EXPECT_EQ(on.discovered(), (std::vector<std::string>{"Read /etc/passwd", "Write /etc/hosts",
                                                         "Read /var/log/app.log", "Write /var/log/app.log"}));

    // The switch is read at every offer; the decision does not depend on it.
    on.inspector->set_send_discovery(false);
    EXPECT_EQ(outcomes(on.inspector->apply(open_request(open_of("/etc/passwd", "Read")))),
              (std::vector<FileAccessApplyResults>{{"etc", BLOCK, Read}}));
    EXPECT_TRUE(on.discovered().empty());
    on.inspector->set_send_discovery(true);
    on.inspector->apply(open_request(open_of("/etc/passwd", "Read")));
    // The same path was offered earlier in this test. The inspector passes repeats on; it is the
    // discovery task that reports a directory once per mode.
    EXPECT_EQ(on.discovered().size(), 1u);

    InspectorUnderTest off(policy(with_rules(etc_block)), /*send_discovery=*/false);
    EXPECT_FALSE(off.inspector->send_discovery_enabled());
    off.inspector->apply(open_request(open_of("/etc/passwd", "ReadWrite")));
    EXPECT_TRUE(off.discovered().empty());
}

TEST(FileAccessInspector, RelativePathIsLoggedAndIgnored) {
    // This rule has no location, so it would block every absolute path. An empty result therefore
    // shows that the check for an absolute path comes before the rules are consulted.
    InspectorUnderTest t(policy(with_rules(R"({"read_rules":[{"action":"block","rule_id":"all"}]})")));
    EXPECT_TRUE(t.inspector->apply(open_request(open_of("./data/../data/x.txt", "ReadWrite"))).empty());
    EXPECT_TRUE(t.discovered().empty());
    const auto records = t.logger->records();
    ASSERT_FALSE(records.empty());
    // The rule's insertion was logged first, so the warning is the last record, not the only one.
    // Its path is the resolved one: ./data/../data/x.txt becomes data/x.txt.
    EXPECT_EQ(records.back().level, Level::Warn);
    EXPECT_EQ(records.back().message,
              "File System protection: file path is not absolute, ignoring: OSComparablePathBuf { original: "
              "\"data/x.txt\" }");
}

TEST(FileAccessInspector, DiscoveryQueueFullOrClosedNeverWaits) {
    // With room for one record, the read half of the open fills the queue and the write half is
    // dropped. Without a policy no rule insertions are logged, so the drop is the only entry.
    InspectorUnderTest full(std::nullopt, true, /*capacity=*/1);
    full.inspector->apply(open_request(open_of("/a/b/c", "ReadWrite")));
    EXPECT_EQ(full.discovered(), (std::vector<std::string>{"Read /a/b/c"}));
    const auto dropped = full.logger->records();
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].level, Level::Debug);
    EXPECT_EQ(dropped[0].message,
              "File access request channel full.  dropped: OSComparablePathBuf { original: \"/a/b/c\" }");

    InspectorUnderTest closed(std::nullopt);
    // Closing the receiving end is a different failure from a full queue: it is logged as an error
    // instead of at Debug level, and apply() still returns normally.
    closed.discovery.close();
    EXPECT_TRUE(closed.inspector->apply(open_request(open_of("/a/b/c", "Read"))).empty());
    const auto lost = closed.logger->records();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].level, Level::Error);
    EXPECT_EQ(lost[0].message, "Failed to put file access request data on channel, channel disconnected.");

    // Without a queue at all, nothing is offered and nothing logged.
    auto logger = std::make_shared<zanthagent::testing::RecordingLogger>();
    // Built without the fixture to leave the sender out. The switch is on, so it is the missing
    // queue alone that keeps this quiet.
    FileAccessInspector alone(std::nullopt, std::nullopt, true, logger);
    alone.apply(open_request(open_of("/a/b/c", "Read")));
    EXPECT_TRUE(logger->records().empty());
}

}  // namespace
}  // namespace zanthagent::features::file_access
