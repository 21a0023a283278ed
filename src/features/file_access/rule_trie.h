// File-access rules filed by location: a tree over path components whose nodes hold the rules of
// their location, ranked (see FileAccessRuleInternal).
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "features/file_access/component_tree.h"
#include "features/file_access/rule.h"

namespace zanthagent::features::file_access {

class FileAccessRuleTrie {
public:
    // Files the rule under the components of its location (none: the root). A rule equal to one
    // already filed there is dropped: false.
    bool insert(FileAccessRuleInternal rule);

    // The rule that governs a file open at `components` for this request: the deepest location on
    // the path whose rules hold one that applies to the request, and there the highest-ranked rule
    // that applies. Locations whose rules all fail their request predicates are passed over.
    const FileAccessRuleInternal* find(std::span<const std::string_view> components,
                                       const FileAccessRequest& request) const;

private:
    // Ascending by rank; present once a rule was filed at the location.
    using Rules = std::optional<std::vector<FileAccessRuleInternal>>;
    ComponentTree<Rules> tree_;
};

}  // namespace zanthagent::features::file_access
