// The request-header summary that full-check blocks and their events carry.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "events/appsensor.h"
#include "json/record.h"

namespace zanthagent::features::patches::patches_event {

struct PatchesMeta {
    std::vector<events::appsensor::Header> h;  // headers reported with their values
    std::uint64_t num_headers = 0;             // entries of h and summary together
    std::vector<events::appsensor::HeaderSize> summary;  // the others, by size only
};

}  // namespace zanthagent::features::patches::patches_event

namespace zanthagent::json {
template <>
struct Record<features::patches::patches_event::PatchesMeta> {
    using M = features::patches::patches_event::PatchesMeta;
    static constexpr std::string_view name = "PatchesMeta";
    static constexpr auto fields = std::make_tuple(required("h", &M::h), required("num_headers", &M::num_headers),
                                                   required("summary", &M::summary));
};
}  // namespace zanthagent::json
