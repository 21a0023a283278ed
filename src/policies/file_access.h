// The file-access policy ("localfileinclusion"): rules that ignore, report or block file opens,
// filed by file-system location for reading and for writing, optionally only under certain
// requests; and remote addresses whose requests' opens are never judged. Locations are held as
// comparable paths (normalised; compared without case on Windows); other texts as received.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "policies/rules.h"
#include "util/path.h"
#include "util/result.h"

namespace zanthagent::policies::file_access {

struct FileAccessRule {
    // "ignore", "report" or "block", compared exactly; anything else counts as ignore.
    std::string action;
    std::string rule_id;
    // None: the root of the tree, every absolute path.
    std::optional<util::path::OSComparablePathBuf> os_path;
    // None: every request.
    std::optional<rules::PathPredicate> path;

    bool operator==(const FileAccessRule&) const = default;
};

struct FileAccessPolicyData {
    std::optional<std::vector<FileAccessRule>> read_rules;
    std::optional<std::vector<FileAccessRule>> write_rules;
    // Remote addresses compared as whole texts (no address parsing, no prefixes).
    std::optional<std::vector<std::string>> ip_whitelist;

    bool operator==(const FileAccessPolicyData&) const = default;
};

struct FileAccessPolicy {
    std::string policy_id;
    std::uint64_t version = 0;
    // False: no open is judged (path discovery goes on).
    bool enabled = false;
    std::optional<FileAccessPolicyData> data;

    bool operator==(const FileAccessPolicy&) const = default;
};

// Reads the "localfileinclusion" member of a policy set.
Result<FileAccessPolicy, std::string> decode(const nlohmann::json& value);

}  // namespace zanthagent::policies::file_access

template <>
struct zanthagent::json::Record<zanthagent::policies::file_access::FileAccessRule> {
    using P = zanthagent::policies::file_access::FileAccessRule;
    static constexpr std::string_view name = "FileAccessRule";
    static constexpr auto fields =
        std::make_tuple(required("action", &P::action), required("rule_id", &P::rule_id),
                        optional<zanthagent::util::path::read_comparable_path>("os_path", &P::os_path),
                        optional("path", &P::path));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::file_access::FileAccessPolicyData> {
    using P = zanthagent::policies::file_access::FileAccessPolicyData;
    static constexpr std::string_view name = "FileAccessPolicyData";
    static constexpr auto fields = std::make_tuple(optional("read_rules", &P::read_rules),
                                                   optional("write_rules", &P::write_rules),
                                                   optional("ip_whitelist", &P::ip_whitelist));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::file_access::FileAccessPolicy> {
    using P = zanthagent::policies::file_access::FileAccessPolicy;
    static constexpr std::string_view name = "FileAccessPolicy";
    static constexpr auto fields =
        std::make_tuple(required("policy_id", &P::policy_id), required("version", &P::version),
                        defaulted("enabled", &P::enabled), optional("data", &P::data));
};
