// The file-access export with a live agent: a local-file-inclusion policy over a real directory
// applied through update_policies, the answers of file_access_apply, the sanitised "lfi" events
// and the path discovery events that reach the loopback service.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "service_fixture.h"
#include "small_stack.h"

namespace zanthagent::testing {
namespace {

namespace fs = std::filesystem;

// HMAC-SHA256 of "sess-1" under the test configuration's key "app-1", first 16 bytes in hex.
constexpr std::string_view kHashedSession = "44eaa8d31f5f923b23dfc01e82b1bdf3";

class FileAccessExportsTest : public ServiceExportsTest {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zanth-lfi-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "secret");
        fs::create_directories(root_ / "watched");
        fs::create_directories(root_ / "uploads");
        std::ofstream(root_ / "secret" / "keys.txt") << "k";
        start(service_.http_url(), {{"send_events", true}, {"send_mode", "Demo"}});
    }
    void TearDown() override {
        ServiceExportsTest::TearDown();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    std::string policy() const {
        const std::string secret = (root_ / "secret").string();
        const std::string watched = (root_ / "watched").string();
        const std::string uploads = (root_ / "uploads").string();
        return nlohmann::json::parse(R"({"localfileinclusion":{"policy_id":"lp","version":1,"enabled":true,"data":{
          "read_rules":[{"action":"block","rule_id":"secret","os_path":")" + secret + R"("},
                        {"action":"report","rule_id":"watched","os_path":")" + watched + R"("},
                        {"action":"ignore","rule_id":"quiet","os_path":")" + secret + R"(/public"}],
          "write_rules":[{"action":"block","rule_id":"admin-uploads","os_path":")" + uploads + R"(",
                          "path":{"starts_with":"/admin"}}],
          "ip_whitelist":["127.0.0.9"]}}})")
            .dump();
    }

    // The file_access_apply answer for an open of `file` (below the test directory unless `more`
    // names the path).
    Answer open(std::string_view file, std::string_view mode, nlohmann::json more = nlohmann::json::object()) const {
        if (!more.contains("file_path")) more["file_path"] = (root_ / file).string();
        more["mode"] = mode;
        more["dir_classification"] = "Unknown";
        return agent_call("file_access_apply", more.dump());
    }

    fs::path root_;
};

const std::string kBlocked = R"({"blocked":true})";
const std::string kAllowed = R"({"blocked":false})";

TEST_F(FileAccessExportsTest, RulesBlockReportOrIgnoreAndEventsArePostedSanitised) {
    EXPECT_EQ(apply_policies(policy())["enablements"]["local_file_access"], true);

    const nlohmann::json request = {{"session_id", "sess-1"},   {"full_uri", "/view?file=keys.txt&x=1"},
                                    {"method", "GET"},          {"request_path", "/view"},
                                    {"remote_address", "127.0.0.2"}, {"route_id", "r1"}, {"user_id", "u1"}};
    const struct {
        std::string_view file;
        std::string_view mode;
        nlohmann::json more;
        const std::string& answer;
    } rows[] = {
        {"secret/keys.txt", "Read", request, kBlocked},
        {"secret/public/logo.png", "Read", {}, kAllowed},       // the deeper ignoring rule
        {"watched/a.log", "ReadWrite", {{"method", "POST"}}, kAllowed},  // reported once, for reading
        {"other/b.txt", "Read", {}, kAllowed},                  // no rule
        {"secret/keys.txt", "Read", {{"remote_address", "127.0.0.9"}}, kAllowed},  // allowed address
        {"uploads/c.bin", "Write", {{"request_path", "/ADMIN/upload"}}, kBlocked},
        {"uploads/c.bin", "Write", {{"request_path", "/user/upload"}}, kAllowed},
        {"uploads/c.bin", "Read", {{"request_path", "/admin/upload"}}, kAllowed},  // write rules only
    };
    for (const auto& row : rows) {
        EXPECT_EQ(open(row.file, row.mode, row.more), answered(row.answer)) << row.file << " " << row.mode;
    }

    const auto events = wait_for_posted("lfi", 3);
    ASSERT_EQ(events.size(), 3u);
    // The method is lower-cased with the request document.
    EXPECT_EQ(events[0], nlohmann::json::parse(R"({"event_type":"lfi","remote_addr":"127.0.0.2","rid":"r1","sid":")" +
                                               std::string(kHashedSession) +
                                               R"(","uid":"u1","uri":"/view?file=&x=","full_uri":"/view?file=&x=",)"
                                               R"("m":"get","blocked":true,"rule_id":"secret","file_path":")" +
                                               (root_ / "secret/keys.txt").string() +
                                               R"(","mode":"Read","dir_type":"Unknown","path_style":"Unix",)"
                                               R"("file_exists":true})"))
        << events[0].dump();
    EXPECT_EQ(events[1].value("rule_id", ""), "watched");
    EXPECT_EQ(events[1].value("blocked", true), false);
    EXPECT_EQ(events[1].value("mode", ""), "Read");
    EXPECT_EQ(events[1].value("file_exists", true), false);
    EXPECT_EQ(events[2].value("rule_id", ""), "admin-uploads");
    EXPECT_EQ(events[2].value("mode", ""), "Write");
}

TEST_F(FileAccessExportsTest, EachDirectoryIsDiscoveredOncePerMode) {
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(open("secret/keys.txt", "Read"), answered(kAllowed));
        EXPECT_EQ(open("uploads/c.bin", "ReadWrite"), answered(kAllowed));
    }
    EXPECT_EQ(open("relative.txt", "Read", {{"file_path", "relative.txt"}}), answered(kAllowed));

    const auto events = wait_for_posted("lfi_path_discovery", 3);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], nlohmann::json::parse(R"({"event_type":"lfi_path_discovery","mode":"Read","directory":")" +
                                               (root_ / "secret").string() +
                                               R"(","file_name":"keys.txt","path_style":"Unix","dir_type":"Unknown"})"))
        << events[0].dump();
    EXPECT_EQ(events[1].value("directory", ""), (root_ / "uploads").string());
    EXPECT_EQ(events[1].value("mode", ""), "Read");
    EXPECT_EQ(events[2].value("directory", ""), (root_ / "uploads").string());
    EXPECT_EQ(events[2].value("mode", ""), "Write");
}

TEST_F(FileAccessExportsTest, APathHoldingANulNamesNoFileAndIsReportedAsGiven) {
    apply_policies(policy());
    // Cut at the NUL, the path would name the existing keys.txt.
    const std::string path = (root_ / "secret" / "keys.txt").string() + std::string("\0zzz", 4);
    EXPECT_EQ(open("", "Read", {{"file_path", path}}), answered(kBlocked));
    const auto events = wait_for_posted("lfi", 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value("file_path", ""), path);
    EXPECT_EQ(events[0].value("file_exists", true), false);
}

// "/d/d/.../d" with `depth` names.
std::string deep_path(std::size_t depth) {
    std::string path;
    path.reserve(depth * 2);
    for (std::size_t i = 0; i < depth; ++i) path += "/d";
    return path;
}

// A rule 50,000 names deep, applied and replaced by host calls on a host thread's stack, and an
// open 400,000 names deep whose directory the background thread keeps until the agent is freed.
TEST_F(FileAccessExportsTest, DeepRulesAndOpensAreJudgedDiscoveredAndFreed) {
    const std::string deep_rule = deep_path(50'000);
    const std::string deep_open = deep_path(400'000) + "/f.txt";
    run_on_small_stack([&] {
        const std::string lfi = R"({"localfileinclusion":{"policy_id":"deep","version":1,"enabled":true,"data":{
            "read_rules":[{"action":"block","rule_id":"deep","os_path":")" + deep_rule + R"("}]}}})";
        EXPECT_EQ(apply_policies(lfi)["enablements"]["local_file_access"], true);
        EXPECT_EQ(open("", "Read", {{"file_path", deep_rule + "/f.txt"}}), answered(kBlocked));
        EXPECT_EQ(apply_policies(policy())["enablements"]["local_file_access"], true);
        EXPECT_EQ(open("", "Read", {{"file_path", deep_open}}), answered(kAllowed));
    });
    // Discovery keeps the order of the opens: once this one is reported the deep one was entered.
    EXPECT_EQ(open("watched/last.txt", "Read"), answered(kAllowed));
    bool reported = eventually([&] {
        for (const auto& event : posted_of_type("lfi_path_discovery")) {
            if (event.value("directory", "") == (root_ / "watched").string()) return true;
        }
        return false;
    });
    EXPECT_TRUE(reported);
    // TearDown frees the agent: its background thread frees the tree it discovered.
}

}  // namespace
}  // namespace zanthagent::testing
