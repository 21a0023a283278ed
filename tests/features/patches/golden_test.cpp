// Answers and events of the virtual-patch checks on thousands of seeded request variants, compared
// with the recorded ones in golden/answers.txt: the benchmark's checkout policy, and a policy that
// mixes every kind of test (ignore groups, `any` lists, absence checks, built-in and unknown pattern
// ids, masked payloads, BlockIfNot rules with parameters). Each line holds a request's verdicts in
// short and a digest of the exact texts of every answer and event (quick check, full check on the C
// document, full check on the Java document).
//
// ZANTH_WRITE_PATCHES_GOLDEN=1 rewrites the file from the code under test instead of comparing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "checkout_policy.h"
#include "regex/match_budget.h"
#include "request_variants.h"

namespace zanthagent::features::patches::patches_feature {
namespace {

using namespace testing;

// Replays two policies over the same seeded requests and reduces each request to one line of
// verdicts and a digest. replay walks through policies and variants, outcome_of runs the three
// checks and joins their answers and events, and the tests compare the lines with the file or
// between threads, or count the verdicts in them. Lines are matched by position, so this number,
// the seed and the order of the policies belong to the recorded data: 2 times 3000 variants give
// 6000 lines.
constexpr int kVariantsPerPolicy = 3000;
// Each policy starts its own generator from this seed, so an index stands for the same request
// under both.
constexpr std::uint64_t kVariantSeed = 20261214;

std::string mixed_policy_text() {
    const auto params = [](std::string_view p) { return R"({"parameters":)" + std::string(p) + "}"; };
    // Takes blocks joined by commas and adds the brackets itself, so an empty string gives an
    // empty list.
    const auto group = [](std::string_view all, std::string_view any) {
        return R"({"all":[)" + std::string(all) + R"(],"any":[)" + std::string(any) + "]}";
    };
    // destinations is a complete object, while ignore and matches are groups without the brackets
    // around them. ignore comes before matches here, the reverse of the rule helper used in
    // full_check_test.cpp.
    const auto rule = [](std::string_view id, std::string_view action, std::string_view destinations,
                         std::string_view ignore, std::string_view matches) {
        return R"({"id":")" + std::string(id) + R"(","action":")" + std::string(action) + R"(","destinations":)" +
               std::string(destinations) + R"(,"ignore":[)" + std::string(ignore) + R"(],"matches":[)" +
               std::string(matches) + "]}";
    };
    const std::string everywhere = R"({"check_starts_with":[{"path":"/"}]})";
    const std::string any_get = R"({"check_equals":[{"method":"get","path":"*"}]})";
    const std::string shop = R"({"check_starts_with":[{"method":"post","path":"/shop"}]})";
    // An answer names a single rule, so reordering or editing the rules can change recorded lines.
    // Blocks in all must fit together, as in password, while xss lists two alternatives in any.
    // The id NoSuchId is missing from the table that mixed_patches compiles with, so that entry
    // covers an unknown pattern.
    const std::vector<std::string> rules = {
        rule("unicode-path", "BlockIf", R"({"check_equals":[{"path":"/shop/checkoutä"}]})", "", ""),
        rule("put-outside", "BlockIfNot", R"({"check_equals":[{"method":"put","path":"*"}]})", "",
             group(R"({"ips":[{"type":"IPCIDR","values":["203.0.113.0/24"]}]})", "")),
        rule("sqli", "BlockIf", everywhere, group(R"({"ips":[{"type":"IPCIDR","values":["10.0.0.0/8"]}]})", ""),
             group(params(R"({"check_regex":{"parameters":[{"name":"*","value":"zq-sqli-li"}]}})"), "")),
        rule("xss", "BlockIf", shop, "",
             group("", params(R"({"check_regex":{"bodies":[{"name":"*","value":"zq-xss-li"}]}})") + "," +
                           params(R"({"check_includes":{"headers":[{"name":"user-agent","value":"sqlmap"}]}})"))),
        rule("admin-host", "BlockIfNot", R"({"check_starts_with":[{"path":"/admin"}]})", "",
             group(params(R"({"check_present":{"headers":["host"]}})") + R"(,{"ips":[{"type":"IPCIDR","values":["192.168.0.0/16","::1/128"]}]})", "")),
        rule("api", "BlockIf", R"({"check_equals":[{"method":"get","path":"/api/v3/export"},{"method":"get","path":"null"}]})", "",
             group(params(R"({"check_present":{"queries":["debug"]}})"),
                   params(R"({"check_absent":{"cookies":["jsessionid"]}})"))),
        rule("password", "BlockIf", everywhere, "",
             group(params(R"({"check_present":{"parameters":["password"]}})") + "," +
                       params(R"({"check_absent":{"parameters":["token"]}})"), "")),
        rule("role", "BlockIf", R"({"check_starts_with":[{"path":"/shop/checkout"}]})",
             group("", params(R"({"check_equals":{"cookies":[{"name":"role","value":"user"}]}})")),
             group(params(R"({"check_starts_with":{"cookies":[{"name":"role","value":"admin"}]}})"), "")),
        rule("coupon", "BlockIf", everywhere, "",
             group(params(R"({"check_equals":{"bodies":[{"name":".coupon","value":"free-5"},{"name":"coupon","value":"free-1"}],"queries":[{"name":"coupon","value":"free-3"}]}})"), "")),
        rule("traversal", "BlockIf", everywhere, "",
             group(params(R"({"check_regex":{"parameters":[{"name":"*","value":"traversal"}],"queries":[{"name":"long","value":"sqli-union"},{"name":"n","value":"NoSuchId"}]}})"), "")),
        rule("evil", "BlockIf", everywhere, "",
             group(R"({"destinations":{"check_starts_with":[{"method":"post","path":"/shop"}]},"parameters":{"check_includes":{"parameters":[{"name":"*","value":"evil"}]}}})", "")),
        rule("digits", "BlockIf", any_get, "",
             group(params(R"({"check_regex":{"queries":[{"name":"id","value":"digits"}],"headers":[{"name":"*","value":"digits"}]}})"), "")),
        rule("dropped", "BlockIf", everywhere, "", group(params("{}"), "")),
    };
    std::string list;
    // Puts the comma before each rule but the first, since JSON allows none at the end of a list.
    for (const auto& r : rules) list += (list.empty() ? "" : ",") + r;
    return R"({"policy_id":"mixed-1","version":1,"data":{"rules":[)" + list +
           R"(],"payloads":{"send_payloads":true,"send_blacklist":["Password"]}}})";
}

// Compiled on the first call and then shared by later ones. The initialization of a function-local
// static is thread-safe, so threads may call this at once.
const Patches& mixed_patches() {
    static const Patches p = compile_patches(
        mixed_policy_text(), regex_table_matcher("regex-2", {{"sqli-union", "union\\s+select"},
                                                             {"traversal", "\\.\\./"},
                                                             {"digits", "[0-9]{4,}"}}));
    return p;
}

// 64-bit FNV-1a: xor in a byte, then multiply, wrapping on overflow. The bytes have to be
// unsigned: where char is signed, 0xC3, the first byte of ä in UTF-8, would be sign-extended and
// change the upper bits too, giving other digests on other platforms.
std::uint64_t fnv1a(std::string_view text, std::uint64_t h = 0xcbf29ce484222325ULL) {
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

// "Ok", "Suspicious" or "Blocked:<rule id>".
std::string verdict(const BlockStatus& s) {
    // Indexed by the status code, so the order of the names has to follow the codes 0, 1 and 2.
    static constexpr std::string_view kNames[] = {"Ok", "Suspicious", "Blocked"};
    std::string out(kNames[s.code()]);
    if (s.details) out += ":" + s.details->rule_id;
    return out;
}

struct Outcome {
    std::string line;  // as recorded
    std::string texts;  // every answer and event in full, for the report of a difference
};

// A template because the event types can differ between the checks. A check without an event gives
// a dash, which keeps its place in the text.
template <class Event>
std::string event_text(const Event& event) {
    return event ? event->to_json().value() : std::string("-");
}

Outcome outcome_of(std::string_view policy_name, int index, const Patches& patches,
                   const exports::ffi::PatchesRequestFfi& request) {
    // Filled by position, so the values have to stay in the order of the struct's fields.
    SuspiciousQuickCheckRequest quick_request{std::nullopt, request.remote_address, request.method, request.path,
                                              request.full_uri, request.request_bytes_length};
    const auto [quick, quick_event] = patches.suspicious_quick_check(quick_request);

    // The C and the Java check each get a budget of their own; sharing one would let the first
    // check use up hits that the second needs.
    regex::MatchBudget budget;
    const BlockStatus full = patches.full_check(request, &budget);
    // An event is built only from the details of a status, so a request that passes has none.
    const auto full_event = full.details ? blocked_event(*full.details, request) : nullptr;

    const auto java = as_java_document(request);
    regex::MatchBudget java_budget;
    const BlockStatus java_full = patches.full_check(java, &java_budget);
    const auto java_event = java_full.details ? blocked_event(*java_full.details, java) : nullptr;

    std::string texts = "quick " + answer(quick) + " " + event_text(quick_event) + "\nfull " + answer(full) + " " +
                        event_text(full_event) + "\njava " + answer(java_full) + " " + event_text(java_event);
    // Sixteen hex digits and the terminating zero. The format pads with zeros, so digests have a
    // fixed width.
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(fnv1a(texts)));
    std::ostringstream line;
    // VariantsReachEveryVerdict splits this line at spaces again and reads the first four words,
    // so policy names and rule ids must not contain spaces.
    line << policy_name << ' ' << index << ' ' << verdict(quick) << ' ' << verdict(full) << ' ' << verdict(java_full)
         << ' ' << digest;
    return {line.str(), std::move(texts)};
}

std::vector<Outcome> replay() {
    auto base = json::from_slice<exports::ffi::PatchesRequestFfi>(checkout_request_document());
    EXPECT_TRUE(bool(base));
    const struct {
        std::string_view name;
        // Refers to the shared compiled policies without copying them; they have to outlive the
        // replay.
        const Patches& patches;
    } policies[] = {
        {"checkout", checkout_patches()},
        {"mixed", mixed_patches()},
    };
    std::vector<Outcome> out;
    for (const auto& policy : policies) {
        VariantRandom random(kVariantSeed);
        for (int i = 0; i < kVariantsPerPolicy; ++i) {
            // Index 0 is the unchanged base request and draws nothing from the generator.
            const auto request = i == 0 ? *base : request_variant(*base, random);
            out.push_back(outcome_of(policy.name, i, policy.patches, request));
        }
    }
    return out;
}

TEST(PatchesGolden, AnswersAndEventsAreTheRecordedOnes) {
    const std::string path = ZANTH_PATCHES_GOLDEN;
    const auto outcomes = replay();
    // Only whether the variable is set counts: an empty value or 0 rewrites the file as well.
    if (std::getenv("ZANTH_WRITE_PATCHES_GOLDEN") != nullptr) {
        std::ofstream out(path);
        for (const auto& o : outcomes) out << o.line << '\n';
        // Leaves the test here and reports it as skipped, so a rewriting run does not look like a
        // passed comparison.
        GTEST_SKIP() << "rewrote " << path;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::vector<std::string> recorded;
    for (std::string line; std::getline(in, line);) recorded.push_back(line);
    // Stops on a different number of lines, because comparing by index needs both lists to have
    // the same length.
    ASSERT_EQ(recorded.size(), outcomes.size());
    int differences = 0;
    // Gives up after ten differences, since one changed rule can alter thousands of lines.
    for (std::size_t i = 0; i < outcomes.size() && differences < 10; ++i) {
        if (recorded[i] == outcomes[i].line) continue;
        ++differences;
        // The digest shows only that something changed, so the full texts of now are printed for
        // comparison.
        ADD_FAILURE() << "recorded: " << recorded[i] << "\nnow:      " << outcomes[i].line << "\n" << outcomes[i].texts;
    }
}

// Host threads check at once, each with its own scratch space: the same answers and events.
TEST(PatchesGolden, ThreadsCheckingAtOnceGetTheSameAnswers) {
    const auto expected = replay();
    // Sized before the threads start, so the elements do not move while each thread writes to its
    // own.
    std::vector<std::vector<Outcome>> results(4);
    {
        std::vector<std::thread> threads;
        for (auto& r : results) threads.emplace_back([&r] { r = replay(); });
        // The threads must be joined before the results are read, and before the vector is
        // destroyed: destroying a joinable std::thread ends the program.
        for (auto& t : threads) t.join();
    }
    for (const auto& r : results) {
        ASSERT_EQ(r.size(), expected.size());
        for (std::size_t i = 0; i < r.size(); ++i) ASSERT_EQ(r[i].line, expected[i].line) << r[i].texts;
    }
}

// The variants reach every kind of verdict, so the comparison above covers them.
TEST(PatchesGolden, VariantsReachEveryVerdict) {
    std::map<std::string, int> seen;
    for (const auto& o : replay()) {
        std::istringstream words(o.line);
        std::string policy, index, quick, full;
        words >> policy >> index >> quick >> full;
        // Drops the rule id behind the colon, so all blocking rules count as one verdict. Without
        // a colon find returns npos, and the whole word is kept.
        ++seen[policy + " quick " + quick.substr(0, quick.find(':'))];
        // Keeps the rule id, so each rule that blocks gets a key of its own.
        ++seen[policy + " full " + full];
    }
    for (const std::string expected : {"checkout quick Ok", "checkout quick Suspicious", "checkout quick Blocked",
                                       "mixed quick Ok", "mixed quick Suspicious", "mixed quick Blocked",
                                       "checkout full Ok", "mixed full Ok"}) {
        // A key that was never seen is created with 0 here and fails the check.
        EXPECT_GT(seen[expected], 0) << expected;
    }
    int blocking_rules = 0;
    // Adds 1 for each pair of policy and blocking rule, however many requests it blocked.
    for (const auto& [key, count] : seen) blocking_rules += key.find(" full Blocked:") != std::string::npos;
    EXPECT_GE(blocking_rules, 20);
}

}  // namespace
}  // namespace zanthagent::features::patches::patches_feature
