// Policies, requests and a pattern matcher for the virtual-patch tests, written as JSON texts.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "features/patches/patches.h"
#include "json/read.h"
#include "policies/patches.h"
#include "regex_table_matcher.h"

namespace zanthagent::features::patches::patches_feature::testing {

inline const std::string kOk = R"({"status":"Ok"})";

inline SharedPatternMatcher table_matcher() {
    return regex_table_matcher("regex-7", {{"digits", "[0-9]+"}, {"evil", "ev[i1]l"}});
}

inline policies::patches::PatchesPolicy decode_policy(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(bool(value)) << text;
    auto policy = policies::patches::decode(*value);
    EXPECT_TRUE(bool(policy)) << text << "\n" << (policy ? "" : policy.error());
    return std::move(policy).value();
}

// A policy "pp" with the given rules (a JSON array) and payload settings (a JSON object or null).
inline std::string policy_text(std::string_view rules, std::string_view payloads = "null") {
    return R"({"policy_id":"pp","version":1,"data":{"rules":)" + std::string(rules) + R"(,"payloads":)" +
           std::string(payloads) + "}}";
}

// One rule applying to every method and path.
inline std::string rule(std::string_view id, std::string_view action, std::string_view matches,
                        std::string_view ignore = "[]",
                        std::string_view destinations = R"({"check_equals":[{"path":"*"}]})") {
    return R"({"id":")" + std::string(id) + R"(","action":")" + std::string(action) + R"(","destinations":)" +
           std::string(destinations) + R"(,"ignore":)" + std::string(ignore) + R"(,"matches":)" + std::string(matches) +
           "}";
}

// A group whose `all` list holds the one location.
inline std::string all_of(std::string_view location) { return R"({"all":[)" + std::string(location) + R"(],"any":[]})"; }

inline Patches patches_for(std::string_view policy, bool allow_payloads = true,
                           SharedPatternMatcher matcher = table_matcher()) {
    return Patches(std::move(matcher), allow_payloads).with_new_policy(decode_policy(policy));
}

inline std::string answer(const BlockStatus& status) { return json::to_string(status); }

}  // namespace zanthagent::features::patches::patches_feature::testing
