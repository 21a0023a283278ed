// A policy set read from the text of a service response; a text that does not read fails the test.
#pragma once

#include <string_view>

#include <gtest/gtest.h>

#include "policies/policies_data_untyped.h"

namespace zanthagent::policies {

inline PoliciesDataUntyped set_of(std::string_view text) {
    auto r = parse_policies_response(text);
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().to_string());
    return r ? std::move(r).value() : PoliciesDataUntyped{};
}

}  // namespace zanthagent::policies
