/*
 * Merges, inspects and prints policy sets, and parses them from bytes or a file. Merging, id
 * lookup, the JSON value and the debug text loop over kPolicyMembers, whose member pointers let
 * one loop body serve each policy kind. The compact text and the parsers go through the json
 * Record specialisations instead, so a new policy kind must be added to both tables. No state is
 * kept between calls.
 */
#include "policies/policies_data_untyped.h"

#include "policies/debug_text.h"
#include "util/document_file.h"

namespace zanthagent::policies {

PoliciesDataUntyped PoliciesDataUntyped::add(PoliciesDataUntyped older, PoliciesDataUntyped newer) {
    // A newer set without an id loses even to an older set without one. A newer id of 0 also
    // loses, since an absent older id counts as 0 and 0 < 0 is false.
    const bool newer_wins = newer.last_id.has_value() && older.last_id.value_or(0) < *newer.last_id;
    PoliciesDataUntyped& winner = newer_wins ? newer : older;
    PoliciesDataUntyped& loser = newer_wins ? older : newer;
    PoliciesDataUntyped out;
    out.last_id = winner.last_id;
    for (const auto& m : kPolicyMembers) {
        // Older {id 5, regex A, dlp B} and newer {id 6, regex C} give {id 6, regex C, dlp B}. The
        // reference is non-const so that the next line can move from it.
        auto& from = (winner.*m.member) ? winner.*m.member : loser.*m.member;
        out.*m.member = std::move(from);
    }
    return out;
}

// Entry i of kIds must name the same policy as entry i of kPolicyMembers. Reordering only one
// would still compile but file ids under the wrong policy.
PolicyConfigIds PoliciesDataUntyped::get_config_ids() const {
    // PolicyConfigIds lists its members in the set's member order.
    static constexpr std::array<std::optional<std::uint64_t> PolicyConfigIds::*, kPolicyMembers.size()> kIds = {
        &PolicyConfigIds::appsensor,          &PolicyConfigIds::csp_headers,       &PolicyConfigIds::clickjacking,
        &PolicyConfigIds::secure_headers,     &PolicyConfigIds::patches,           &PolicyConfigIds::regex,
        &PolicyConfigIds::http_redirect,      &PolicyConfigIds::cmdi,              &PolicyConfigIds::jsagentinjection,
        &PolicyConfigIds::login,              &PolicyConfigIds::localfileinclusion, &PolicyConfigIds::systemenablements,
        &PolicyConfigIds::dlp,                &PolicyConfigIds::canaries,
    };
    PolicyConfigIds ids;
    for (std::size_t i = 0; i < kPolicyMembers.size(); ++i) {
        const auto& member = this->*kPolicyMembers[i].member;
        if (!member || !member->is_object()) continue;
        const auto& obj = member->get_ref<const nlohmann::json::object_t&>();
        auto it = obj.find("configId");
        if (it == obj.end()) continue;
        // Only non-negative integer literals: fractions, exponents, signs and strings give no id.
        if (it->second.is_number_unsigned()) {
            ids.*kIds[i] = it->second.get<std::uint64_t>();
        } else if (it->second.is_number_integer() && it->second.get<std::int64_t>() >= 0) {
            // Reached by values stored as signed, such as one built from a C++ int. The unsigned
            // test comes first because is_number_integer also accepts unsigned values, and one
            // above the int64 maximum would turn negative here and be dropped.
            ids.*kIds[i] = static_cast<std::uint64_t>(it->second.get<std::int64_t>());
        }
    }
    return ids;
}

std::string PoliciesDataUntyped::to_json_text() const { return json::to_string(*this); }

nlohmann::json PoliciesDataUntyped::to_json_value() const {
    nlohmann::json out = nlohmann::json::object();
    if (last_id) out["last_id"] = *last_id;
    for (const auto& m : kPolicyMembers) {
        // An absent member leaves its key out instead of writing null.
        if (const auto& v = this->*m.member) out[std::string(m.key)] = *v;
    }
    return out;
}

namespace {

void write_debug(DebugWriter& w, const PoliciesDataUntyped& set) {
    w.open("PoliciesDataUntyped {", true);
    w.field("last_id");
    if (set.last_id) {
        w.open("Some(");
        w.entry();
        w.text(std::to_string(*set.last_id));
        w.close(")");
    } else {
        w.text("None");
    }
    for (const auto& m : kPolicyMembers) {
        w.field(m.field);
        if (const auto& v = set.*m.member) {
            w.open("Some(");
            w.entry();
            w.value(*v);
            w.close(")");
        } else {
            w.text("None");
        }
    }
    w.close("}");
}

}  // namespace

std::string PoliciesDataUntyped::debug_string() const {
    std::string out;
    DebugWriter w(out, false);
    write_debug(w, *this);
    return out;
}

std::string PoliciesDataUntyped::debug_string_pretty(std::size_t level) const {
    std::string out;
    DebugWriter w(out, true, level);
    write_debug(w, *this);
    return out;
}

Result<PoliciesDataUntyped, json::Error> parse_policies_response(std::string_view bytes) {
    return json::from_slice<PoliciesDataUntyped>(bytes);
}

Result<PoliciesDataUntyped, PolicyFileError> read_policy_cache_file(const std::string& path) {
    auto bytes = util::read_document_file(path);
    if (!bytes) return Err{PolicyFileError{std::nullopt, bytes.error().describe(path)}};
    auto set = parse_policies_response(*bytes);
    // Here the document error is set and os_error stays empty; the read failure above does the
    // reverse. PolicyFileError::to_string relies on this to choose its text.
    if (!set) return Err{PolicyFileError{std::move(set).error(), {}}};
    return std::move(set).value();
}

Result<PolicyUpdateErrorMessage, json::Error> parse_policy_update_error(std::string_view bytes) {
    return json::from_slice<PolicyUpdateErrorMessage>(bytes);
}

}  // namespace zanthagent::policies
