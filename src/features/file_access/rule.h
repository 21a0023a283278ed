// One compiled file-access rule: what it does, where it sits in the file system, and which web
// requests it is limited to.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "features/file_access/file_access_request.h"
#include "features/rules/request_path.h"
#include "policies/file_access.h"
#include "util/path.h"

namespace zanthagent::features::file_access {

using rules::RequestPath;

// Ordered: a stronger action outranks a weaker one.
enum class FileAccessAction : std::uint8_t { Ignore, Report, Block };

// "block" and "report", exactly as written; every other text ignores.
FileAccessAction action_from_policy(std::string_view text);
// IGNORE, REPORT, BLOCK.
std::string_view debug_name(FileAccessAction action);

struct FileAccessRuleInternal {
    std::string rule_id;
    FileAccessAction action = FileAccessAction::Ignore;
    // None: the empty path, the root of the rule tree.
    std::optional<util::path::OSComparablePathBuf> os_path;
    RequestPath request_path;

    static FileAccessRuleInternal from(const policies::file_access::FileAccessRule& rule);

    // Whether the request the file open serves is one the rule is limited to.
    bool applies_to(const FileAccessRequest& request) const;

    // Rules at one location rank by action, then by request path; the rule id and the location
    // take no part, so two rules with the same action and predicate count as one.
    std::weak_ordering operator<=>(const FileAccessRuleInternal& other) const;
    bool operator==(const FileAccessRuleInternal& other) const { return (*this <=> other) == 0; }

    // FileAccessRuleInternal { rule_id: "r1", action: BLOCK, os_path: ..., request_path: ... }
    std::string debug() const;
};

}  // namespace zanthagent::features::file_access
