// Policy set documents as the service, a host or a cache file delivers them, and the documents
// read next to them (refused-request body, policy versions, regex policy). Any input ends in a
// value or one error; what was read writes back to text that reads to the same set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/indent.h"
#include "json/read.h"
#include "policies/policies_data_untyped.h"
#include "policies/policy_versions.h"
#include "policies/regex_policy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zanthagent;
    using policies::PoliciesDataUntyped;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    (void)policies::parse_policy_update_error(text);
    if (auto versions = json::from_slice<policies::PolicyVersions>(text)) {
        (void)versions->as_parameter_string();
        if (json::from_slice<policies::PolicyVersions>(json::to_string(*versions)).value() != *versions) std::abort();
    }

    auto set = policies::parse_policies_response(text);
    if (!set) {
        if (set.error().message().empty()) std::abort();
        return 0;
    }
    const std::string written = set->to_json_text();
    auto again = policies::parse_policies_response(written);
    auto from_indented = policies::parse_policies_response(json::indent(written));
    if (!again || *again != *set || !from_indented || *from_indented != *set) std::abort();
    if (PoliciesDataUntyped::add(set->clone(), set->clone()) != *set) std::abort();
    (void)json::to_string(set->get_config_ids());
    (void)set->to_json_value();
    (void)set->debug_string();
    (void)set->debug_string_pretty();
    for (const auto& m : policies::kPolicyMembers) {
        if (const auto& v = (*set).*m.member) (void)json::from_value<policies::regex::RegexPolicy>(*v);
    }
    return 0;
}
