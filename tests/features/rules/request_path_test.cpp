/*
 * Checks how a path predicate is compiled, matched against a request and ranked against others.
 * `optimize_path_predicate` turns a policy's predicate into a `RequestPath`, whose `matches` tests
 * a path and a method and whose `<=>` gives the rank. Tests that build a `RequestPath` directly
 * skip the compile step, so they use texts that are already in lower case and free of stars.
 */
#include "features/rules/request_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zanthagent::features::rules {
namespace {

using policies::rules::PathPredicate;
using Text = std::optional<std::string>;

// A `{}` passed here gives an absent part, which is different from an empty text.
PathPredicate pred(Text exact, Text starts_with, Text method) {
    return PathPredicate{std::move(exact), std::move(starts_with), std::move(method)};
}

TEST(RequestPath, CompilingDropsStarsAndLowerCases) {
    EXPECT_FALSE(optimize_path_predicate(std::nullopt).predicate);
    // Dropping the stars leaves a predicate that is present but has no parts. It isn't the same as
    // an absent one, which ranks below it.
    EXPECT_EQ(optimize_path_predicate(pred("*", "*", "*")).predicate, pred({}, {}, {}));
    // `Ä` becomes `ä`, so lower-casing has to reach beyond ASCII.
    EXPECT_EQ(optimize_path_predicate(pred("/Admin", "/ÄPI/", "POST")).predicate, pred("/admin", "/äpi/", "post"));
    // Only a whole "*" is dropped.
    EXPECT_EQ(optimize_path_predicate(pred("/a*", "**", {})).predicate, pred("/a*", "**", {}));
}

TEST(RequestPath, Matching) {
    struct Case {
        std::optional<PathPredicate> predicate;
        Text path, method;
        bool matches;
    };
    // The path test and the method test must both hold: the last row has the right method but
    // fails on its path.
    const std::vector<Case> cases = {
        {std::nullopt, {}, {}, true},
        {std::nullopt, "/x", "get", true},
        {pred({}, {}, {}), "/x", "get", true},
        {pred("/admin", {}, {}), "/admin", {}, true},
        {pred("/admin", {}, {}), "/admin/x", {}, false},
        {pred({}, "/api/", {}), "/api/v1", {}, true},
        {pred({}, "/api/", {}), "/api", {}, false},
        // A prefix rescues a failed exact test.
        {pred("/a", "/b", {}), "/b/c", {}, true},
        {pred("/a", "/b", {}), "/a", {}, true},
        {pred("/a", "/b", {}), "/c", {}, false},
        // Without a request path: only exact or only prefix passes, both do not.
        {pred("/a", {}, {}), {}, {}, true},
        {pred({}, "/a", {}), {}, {}, true},
        {pred("/a", "/b", {}), {}, {}, false},
        // The method test, skipped when the request has no method.
        {pred({}, {}, "post"), "/x", "post", true},
        {pred({}, {}, "post"), "/x", "get", false},
        {pred({}, {}, "post"), "/x", {}, true},
        {pred("/a", {}, "post"), "/b", "post", false},
    };
    for (const auto& c : cases) {
        const RequestPath path{c.predicate};
        EXPECT_EQ(path.matches(c.path, c.method), c.matches)
            << path.debug() << " path " << c.path.value_or("<none>") << " method " << c.method.value_or("<none>");
    }
}

TEST(RequestPath, PolicyTextsMatchLowerCasedRequests) {
    const auto path = optimize_path_predicate(pred("/Admin", {}, "GET"));
    EXPECT_TRUE(path.matches("/admin", "get"));
    // `matches` doesn't lower-case the request, so a caller has to do that before asking.
    EXPECT_FALSE(path.matches("/Admin", "get"));
}

TEST(RequestPath, RankFromLeastToGreatest) {
    // Each entry ranks strictly above the ones before it.
    const std::vector<RequestPath> ascending = {
        RequestPath{},
        RequestPath{pred({}, {}, {})},
        RequestPath{pred({}, {}, "get")},
        RequestPath{pred({}, {}, "post")},
        RequestPath{pred({}, "/a", {})},
        RequestPath{pred({}, "/a/b", {})},
        RequestPath{pred({}, "/b", {})},
        RequestPath{pred({}, "/b", "get")},
        RequestPath{pred("/a/b", {}, {})},
        RequestPath{pred("/b", {}, {})},
        RequestPath{pred("/b", "/a", {})},
    };
    // Compares each pair in both directions and each entry with itself, so an order that
    // contradicts itself would show up. The parts weigh in the order exact, prefix, method: exact
    // `/a/b` outranks prefix `/b` with `get`, though `/b` is the greater text.
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            EXPECT_EQ(ascending[i] <=> ascending[j], j < i ? std::weak_ordering::greater
                                                    : j > i ? std::weak_ordering::less
                                                            : std::weak_ordering::equivalent)
                << ascending[i].debug() << " vs " << ascending[j].debug();
        }
    }
}

TEST(RequestPath, ExactTextsDecideBeforePrefixTexts) {
    // With both exact texts present the prefixes are not compared.
    EXPECT_EQ(RequestPath{pred("/a", "/x", {})} <=> RequestPath{pred("/a", "/y", {})}, std::weak_ordering::equivalent);
    // The method still breaks the tie: the left side is greater through `get`, although its prefix
    // `/x` sorts before `/y`.
    EXPECT_EQ(RequestPath{pred("/a", "/x", "get")} <=> RequestPath{pred("/a", "/y", {})}, std::weak_ordering::greater);
}

TEST(RequestPath, DebugText) {
    EXPECT_EQ(RequestPath{}.debug(), "RequestPath(None)");
    EXPECT_EQ(optimize_path_predicate(pred("/A", {}, {})).debug(),
              "RequestPath(Some(PathPredicate { exact: Some(\"/a\"), starts_with: None, method: None }))");
}

}  // namespace
}  // namespace zanthagent::features::rules
