// A JSON request body as name/value items: every string in it under its path.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zanthagent::features::patches::patches_feature {

// Each string of the document keyed by its path: "." and the member name for every object level,
// "." and the decimal index for every array level ({"user":{"name":"x"},"ids":["a",7]} gives
// ".ids.0" = "a" and ".user.name" = "x"; a lone string has the empty key). Numbers, booleans and
// null are left out. The result is sorted by key, and every string is kept: the values of a
// repeated member name, and strings whose paths spell the same key ({"a.b":"x","a":{"b":"y"}}),
// come one after another in document order. Text that is not JSON (or nests deeper than the JSON
// reader allows) gives nothing.
std::vector<std::pair<std::string, std::string>> flatten_json(std::string_view body);

}  // namespace zanthagent::features::patches::patches_feature
