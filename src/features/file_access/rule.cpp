/*
 * Compiles policy rules into the form the rule tree files, and gives them their rank and debug
 * text. The location is carried along but plays no part in matching or ranking here; the tree
 * handles it by where it files the rule.
 */
#include "features/file_access/rule.h"

#include "json/error.h"

namespace zanthagent::features::file_access {

// The comparison is case-sensitive, so "Block" gives Ignore.
FileAccessAction action_from_policy(std::string_view text) {
    if (text == "block") return FileAccessAction::Block;
    if (text == "report") return FileAccessAction::Report;
    return FileAccessAction::Ignore;
}

std::string_view debug_name(FileAccessAction action) {
    switch (action) {
        case FileAccessAction::Block: return "BLOCK";
        case FileAccessAction::Report: return "REPORT";
        case FileAccessAction::Ignore: break;
    }
    return "IGNORE";
}

FileAccessRuleInternal FileAccessRuleInternal::from(const policies::file_access::FileAccessRule& rule) {
    return {rule.rule_id, action_from_policy(rule.action), rule.os_path, rules::optimize_path_predicate(rule.path)};
}

bool FileAccessRuleInternal::applies_to(const FileAccessRequest& request) const {
    return request_path.matches(request.request_path, request.method);
}

std::weak_ordering FileAccessRuleInternal::operator<=>(const FileAccessRuleInternal& other) const {
    // Action decides before the predicate: a Block rule without any request limit outranks a
    // Report rule with an exact path.
    if (auto c = action <=> other.action; c != 0) return c;
    return request_path <=> other.request_path;
}

std::string FileAccessRuleInternal::debug() const {
    std::string out = "FileAccessRuleInternal { rule_id: ";
    json::append_debug_quoted(out, rule_id);
    out += ", action: ";
    out += debug_name(action);
    out += ", os_path: ";
    // A rule without a location prints as one with the empty path.
    out += os_path ? os_path->debug() : util::path::OSComparablePathBuf::empty().debug();
    out += ", request_path: ";
    out += request_path.debug();
    out += " }";
    return out;
}

}  // namespace zanthagent::features::file_access
