// The HTTP redirect policy ("http-redirect"): whether redirects are inspected, whether one to a
// destination that is not allowed is blocked, whether "data:" destinations are allowed, and the
// allowed destination hosts as patterns ("*" for any run of characters). Entries are kept as
// received; the redirect feature lower-cases and compiles them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "util/result.h"

namespace zanthagent::policies::http_redirect {

struct Data {
    bool enabled = false;
    bool block = false;
    bool data_scheme_allowed = false;
    std::vector<std::string> whitelist;

    bool operator==(const Data&) const = default;
};

struct HTTPRedirectPolicy {
    std::string policy_id;
    std::uint64_t version = 0;
    // None: the redirect feature stays as it was.
    std::optional<Data> data;

    bool operator==(const HTTPRedirectPolicy&) const = default;
};

// Reads the "http-redirect" member of a policy set.
Result<HTTPRedirectPolicy, std::string> decode(const nlohmann::json& value);

}  // namespace zanthagent::policies::http_redirect

template <>
struct zanthagent::json::Record<zanthagent::policies::http_redirect::Data> {
    using P = zanthagent::policies::http_redirect::Data;
    static constexpr std::string_view name = "Data";
    static constexpr auto fields =
        std::make_tuple(required("enabled", &P::enabled), required("block", &P::block),
                        defaulted("data_scheme_allowed", &P::data_scheme_allowed), required("whitelist", &P::whitelist));
};

template <>
struct zanthagent::json::Record<zanthagent::policies::http_redirect::HTTPRedirectPolicy> {
    using P = zanthagent::policies::http_redirect::HTTPRedirectPolicy;
    static constexpr std::string_view name = "HTTPRedirectPolicy";
    static constexpr auto fields = std::make_tuple(required("policy_id", &P::policy_id),
                                                   required("version", &P::version), optional("data", &P::data));
};
