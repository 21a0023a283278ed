// Request-header summaries of the events that describe a request: headers on the approved list are
// kept with their values, every other header only with the length of its value.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "events/appsensor.h"

namespace zanthagent::events::builders {

// Whether a header's value may be reported: its name, lower-cased, is one of "content-type",
// "user-agent", "accept", "accept-charset", "accept-encoding", "accept-language",
// "access-control-request-headers", "host", "pragma", "dnt", "upgrade-insecure-requests",
// "cache-control", "connection".
bool should_collect_header(std::string_view name);

// The header step: appends one entry per (name, value) pair, in the order the sequence yields them,
// to `collected` (approved names, value kept) or to `sizes` (value length in bytes only). Names
// keep their spelling. Elements are anything with two parts (pair, tuple, two-member struct); a
// second part that is a list of values stands for one pair per value.
template <class Pairs>
void get_header_meta_step(std::vector<appsensor::Header>& collected, std::vector<appsensor::HeaderSize>& sizes,
                          const Pairs& pairs);

struct HeaderMeta {
    std::vector<appsensor::Header> h;
    std::vector<appsensor::HeaderSize> summary;
    std::uint64_t num_headers = 0;  // entries in both lists together
};

// The header step over a request's headers, with the count.
template <class Pairs>
HeaderMeta get_header_meta(const Pairs& pairs) {
    HeaderMeta meta;
    get_header_meta_step(meta.h, meta.summary, pairs);
    meta.num_headers = meta.h.size() + meta.summary.size();
    return meta;
}

// ---- implementation -----------------------------------------------------------------------------

namespace detail {
inline void add_header(std::vector<appsensor::Header>& collected, std::vector<appsensor::HeaderSize>& sizes,
                       std::string_view name, std::string_view value) {
    if (should_collect_header(name)) {
        collected.push_back({std::string(name), std::string(value)});
    } else {
        sizes.push_back({std::string(name), value.size()});
    }
}
}  // namespace detail

template <class Pairs>
void get_header_meta_step(std::vector<appsensor::Header>& collected, std::vector<appsensor::HeaderSize>& sizes,
                          const Pairs& pairs) {
    for (const auto& pair : pairs) {
        const auto& [name, value] = pair;
        if constexpr (std::is_convertible_v<decltype(value), std::string_view>) {
            detail::add_header(collected, sizes, name, value);
        } else {
            for (const auto& one : value) detail::add_header(collected, sizes, name, one);
        }
    }
}

}  // namespace zanthagent::events::builders
