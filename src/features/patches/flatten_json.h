// A JSON request body as name/value items: every string in it under its path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/patches/request_view.h"
#include "json/string_leaves.h"

namespace zanthagent::features::patches::patches_feature {

// Each string of the document keyed by its path: "." and the member name for every object level,
// "." and the decimal index for every array level ({"user":{"name":"x"},"ids":["a",7]} gives
// ".ids.0" = "a" and ".user.name" = "x"; a lone string has the empty key). Numbers, booleans and
// null are left out. The result is sorted by key, and every string is kept: the values of a
// repeated member name, and strings whose paths spell the same key ({"a.b":"x","a":{"b":"y"}}),
// come one after another in document order. Text that is not JSON (or nests deeper than the JSON
// reader allows) gives nothing.
std::vector<std::pair<std::string, std::string>> flatten_json(std::string_view body);

// The storage of flatten_json_into, kept between bodies.
struct FlattenScratch {
    json::StringLeavesScratch leaves;
    std::vector<std::uint32_t> order;
    std::size_t largest_body = 0;  // since the last trim; bounds the room of the leaves' texts

    // Gives back the storage when it holds more than `max_leaves` leaves or took a body of more
    // than `max_bytes`.
    void trim(std::size_t max_leaves, std::size_t max_bytes);
};

// The same items into reused storage: views into `scratch`, valid until its next use.
void flatten_json_into(std::string_view body, FlattenScratch& scratch, std::vector<RequestItem>& out);

}  // namespace zanthagent::features::patches::patches_feature
