// Policy documents in tests: JSON text parsed into a held value (objects sorted by key, as the
// policy set holds them) and read by a kind's decoder, with tables of inputs and exact messages.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "json/read.h"

namespace zanthagent::policies::testing {

inline nlohmann::json value_of(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return v ? std::move(v).value() : nlohmann::json();
}

// A document and the exact message it fails with; an empty message: the document reads.
struct Row {
    std::string input;
    std::string error;
};

template <class Decode>
void expect_rows(Decode decode, std::initializer_list<Row> rows) {
    for (const auto& row : rows) {
        auto read = decode(value_of(row.input));
        if (row.error.empty()) {
            EXPECT_TRUE(read) << row.input << " -> " << (read ? "" : read.error());
        } else if (read) {
            ADD_FAILURE() << row.input << " read, expected: " << row.error;
        } else {
            EXPECT_EQ(read.error(), row.error) << row.input;
        }
    }
}

// The document that `text` decodes to; a failure to read fails the test.
template <class Decode>
auto decoded(Decode decode, std::string_view text) {
    auto read = decode(value_of(text));
    using Doc = std::remove_cvref_t<decltype(read.value())>;
    if (!read) {
        ADD_FAILURE() << text << " -> " << read.error();
        return Doc{};
    }
    return std::move(read).value();
}

}  // namespace zanthagent::policies::testing
