// The virtual-patch policy ("patches"): rules that block a request when their match groups match
// it (BlockIf) or when they do not (BlockIfNot), at given methods and paths; and whether a block
// reports the matched values. Methods, paths, parameter names and compared values are lower-cased
// while reading (the rule engine lower-cases request data and compares plainly); client-address
// lists are compiled into prefix tables (ip_table.h).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "policies/ip_table.h"
#include "policies/value_readers.h"
#include "regex/regex.h"
#include "util/result.h"

namespace zanthagent::policies::patches {

enum class Action : std::uint8_t { BlockIf, BlockIfNot };

struct PathMatch {
    // "*": any method.
    std::string method = "*";
    // In `check_equals`, "*": any path.
    std::string path;

    bool operator==(const PathMatch&) const = default;
};

struct Destinations {
    // Method and path equal to an entry's.
    std::optional<std::vector<PathMatch>> check_equals;
    // Method equal to an entry's and path beginning with its path.
    std::optional<std::vector<PathMatch>> check_starts_with;

    bool operator==(const Destinations&) const = default;
};

struct NameValueMatch {
    // "*": any name.
    std::string name;
    std::string value;

    bool operator==(const NameValueMatch&) const = default;
};

// Shared by every copy of one pattern reference and empty when the reference is read; whoever
// resolves the reference may fill it, once.
class PatternSlot {
public:
    template <class Make>
    const std::optional<zanthagent::regex::Regex>& get_or_init(Make make) const {
        std::call_once(once_, [&] { value_ = make(); });
        return value_;
    }

private:
    mutable std::once_flag once_;
    mutable std::optional<zanthagent::regex::Regex> value_;
};

// The id of a pattern of the pattern matcher, kept as written: resolved only when a request is
// judged ("zq-sqli-li" and "zq-xss-li" name the injection tests; an unknown id never matches).
struct RegexValue {
    std::string id;
    std::shared_ptr<PatternSlot> slot;

    // Compares the ids; the slot is a cache, not part of the value.
    bool operator==(const RegexValue& o) const { return id == o.id; }
};

struct NameRegexMatch {
    std::string name;
    RegexValue value;

    bool operator==(const NameRegexMatch&) const = default;
};

// Items looked for in every request location (`parameters`) or in one of them. Items are names
// (lower-cased strings), NameValueMatch or NameRegexMatch.
template <class T>
struct Locations {
    std::optional<std::vector<T>> parameters;
    std::optional<std::vector<T>> headers;
    std::optional<std::vector<T>> queries;
    std::optional<std::vector<T>> cookies;
    std::optional<std::vector<T>> bodies;

    bool operator==(const Locations&) const = default;
};

// Checks on the request's items; the record holds when any one of them holds.
struct Parameters {
    std::optional<Locations<std::string>> check_present;
    std::optional<Locations<std::string>> check_absent;
    std::optional<Locations<NameValueMatch>> check_equals;
    std::optional<Locations<NameValueMatch>> check_starts_with;
    std::optional<Locations<NameValueMatch>> check_includes;
    std::optional<Locations<NameRegexMatch>> check_regex;

    bool operator==(const Parameters&) const = default;
};

// One set of conditions; each that is given must hold.
struct MatchLocation {
    std::optional<IpTable> ips;
    std::optional<Destinations> destinations;
    std::optional<Parameters> parameters;
    // Only its presence counts: no request is compared with it.
    std::optional<std::uint64_t> request_size_limit;

    bool operator==(const MatchLocation&) const = default;
};

// One match group: every location of `all` (when not empty), else one of `any`.
struct Matches {
    std::vector<MatchLocation> all;
    std::vector<MatchLocation> any;

    bool operator==(const Matches&) const = default;
};

struct Rule {
    std::string id;
    Action action = Action::BlockIf;
    Destinations destinations;
    // When not empty and every group matches, the rule does not match.
    std::vector<Matches> ignore;
    // Every group must match; empty matches every request at the destinations.
    std::vector<Matches> matches;

    bool operator==(const Rule&) const = default;
};

struct PayloadsData {
    bool send_payloads = false;
    // Names whose reported value is replaced by "BLACKLISTED" (compared ignoring ASCII case);
    // kept as received.
    std::optional<std::vector<std::string>> send_blacklist;

    bool operator==(const PayloadsData&) const = default;
};

struct Data {
    std::optional<std::vector<Rule>> rules;
    std::optional<PayloadsData> payloads;

    bool operator==(const Data&) const = default;
};

struct PatchesPolicy {
    std::string policy_id;
    std::uint64_t version = 0;
    // None: no virtual-patch policy; every request passes.
    std::optional<Data> data;

    bool operator==(const PatchesPolicy&) const = default;
};

// Member kind of the `value` of a NameRegexMatch: the text unchanged, with a new empty slot.
struct RegexValueVisitor {
    static constexpr std::string_view expected = "a string value";
    template <class R>
    static bool read(R& r, RegexValue& out) {
        if (!r.read_string(out.id, expected)) return false;
        out.slot = std::make_shared<PatternSlot>();
        return true;
    }
};

// Reads the "patches" member of a policy set.
Result<PatchesPolicy, std::string> decode(const nlohmann::json& value);

}  // namespace zanthagent::policies::patches

template <>
struct zanthagent::json::Enum<zanthagent::policies::patches::Action> {
    using A = zanthagent::policies::patches::Action;
    static constexpr Variant<A> variants[] = {{"BlockIf", A::BlockIf}, {"BlockIfNot", A::BlockIfNot}};
};

template <>
struct zanthagent::json::Record<zanthagent::policies::patches::PathMatch> {
    using P = zanthagent::policies::patches::PathMatch;
    using Lower = zanthagent::policies::StringValueVisitor;
    static constexpr std::string_view name = "PathMatch";
    static constexpr auto fields =
        std::make_tuple(defaulted<Lower>("method", &P::method), required<Lower>("path", &P::path));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::patches::Destinations> {
    using P = zanthagent::policies::patches::Destinations;
    static constexpr std::string_view name = "Destinations";
    static constexpr auto fields =
        std::make_tuple(optional("check_equals", &P::check_equals), optional("check_starts_with", &P::check_starts_with));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::patches::NameValueMatch> {
    using P = zanthagent::policies::patches::NameValueMatch;
    using Lower = zanthagent::policies::StringValueVisitor;
    static constexpr std::string_view name = "NameValueMatch";
    static constexpr auto fields = std::make_tuple(required<Lower>("name", &P::name), required<Lower>("value", &P::value));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::patches::NameRegexMatch> {
    using P = zanthagent::policies::patches::NameRegexMatch;
    static constexpr std::string_view name = "NameRegexMatch";
    static constexpr auto fields =
        std::make_tuple(required<zanthagent::policies::StringValueVisitor>("name", &P::name),
                        required<zanthagent::policies::patches::RegexValueVisitor>("value", &P::value));
};

// One layout for the three item kinds; names are read lower-cased, records by their own tables.
template <class T>
struct zanthagent::json::Record<zanthagent::policies::patches::Locations<T>> {
    using P = zanthagent::policies::patches::Locations<T>;
    using Item = std::conditional_t<std::is_same_v<T, std::string>, zanthagent::policies::StringValueVisitor, Decode<T>>;
    using List = ListOf<Item>;
    static constexpr std::string_view name = "Locations";
    static constexpr auto fields =
        std::make_tuple(optional<List>("parameters", &P::parameters), optional<List>("headers", &P::headers),
                        optional<List>("queries", &P::queries), optional<List>("cookies", &P::cookies),
                        optional<List>("bodies", &P::bodies));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::patches::Parameters> {
    using P = zanthagent::policies::patches::Parameters;
    static constexpr std::string_view name = "Parameters";
    static constexpr auto fields = std::make_tuple(
        optional("check_present", &P::check_present), optional("check_absent", &P::check_absent),
        optional("check_equals", &P::check_equals), optional("check_starts_with", &P::check_starts_with),
        optional("check_includes", &P::check_includes), optional("check_regex", &P::check_regex));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::patches::MatchLocation> {
    using P = zanthagent::policies::patches::MatchLocation;
    static constexpr std::string_view name = "MatchLocation";
    static constexpr auto fields =
        std::make_tuple(optional<zanthagent::policies::patches::IpTableVisitor>("ips", &P::ips),
                        optional("destinations", &P::destinations), optional("parameters", &P::parameters),
                        optional<Usize>("request_size_limit", &P::request_size_limit));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::patches::Matches> {
    using P = zanthagent::policies::patches::Matches;
    static constexpr std::string_view name = "Matches";
    static constexpr auto fields = std::make_tuple(required("all", &P::all), required("any", &P::any));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::patches::Rule> {
    using P = zanthagent::policies::patches::Rule;
    static constexpr std::string_view name = "Rule";
    static constexpr auto fields =
        std::make_tuple(required("id", &P::id), required("action", &P::action),
                        required("destinations", &P::destinations), required("ignore", &P::ignore),
                        required("matches", &P::matches));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::patches::PayloadsData> {
    using P = zanthagent::policies::patches::PayloadsData;
    static constexpr std::string_view name = "PayloadsData";
    static constexpr auto fields =
        std::make_tuple(required("send_payloads", &P::send_payloads), optional("send_blacklist", &P::send_blacklist));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::patches::Data> {
    using P = zanthagent::policies::patches::Data;
    static constexpr std::string_view name = "Data";
    static constexpr auto fields = std::make_tuple(optional("rules", &P::rules), optional("payloads", &P::payloads));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::patches::PatchesPolicy> {
    using P = zanthagent::policies::patches::PatchesPolicy;
    static constexpr std::string_view name = "PatchesPolicy";
    static constexpr auto fields = std::make_tuple(required("policy_id", &P::policy_id),
                                                   required("version", &P::version), optional("data", &P::data));
};
