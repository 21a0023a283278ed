// Fields written as null when absent, and fields that are read but never written.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/read.h"
#include "json/untyped.h"

namespace zanthagent::json {
namespace {
// One member for each way of writing. `also_hidden` is a plain string, so it can't be absent, only
// empty.
struct Modes {
    std::optional<std::string> shown;
    std::optional<std::string> nullable;
    std::optional<std::string> hidden;
    std::string also_hidden;
};
}  // namespace

template <>
struct Record<Modes> {
    // The wrappers add a write rule around a field and leave its read rule as it was.
    static constexpr std::string_view name = "Modes";
    static constexpr auto fields = std::make_tuple(
        optional("shown", &Modes::shown), null_when_absent(optional("nullable", &Modes::nullable)),
        never_written(optional("hidden", &Modes::hidden)), never_written(defaulted("also_hidden", &Modes::also_hidden)));
};

namespace {

TEST(WriteModes, NullWhenAbsentAndNeverWritten) {
    Modes m;
    // With no value set, `shown` is left out while `nullable` is written as null.
    EXPECT_EQ(to_string(m), R"({"nullable":null})");
    EXPECT_EQ(compact(to_value(m)), R"({"nullable":null})");
    m = {"a", "b", "c", "d"};
    EXPECT_EQ(to_string(m), R"({"shown":"a","nullable":"b"})");
    // `to_string` writes in field order, so `shown` comes first. `to_value` builds an untyped
    // object, whose keys are sorted, so `nullable` does.
    EXPECT_EQ(compact(to_value(m)), R"({"nullable":"b","shown":"a"})");

    // Both are still read like any other field.
    auto read = from_slice<Modes>(R"({"nullable":null,"hidden":"h","also_hidden":"x"})");
    ASSERT_TRUE(read) << read.error().to_string();
    // Null is read as absent, so the `{"nullable":null}` written above reads back to the same
    // state.
    EXPECT_FALSE(read->nullable);
    EXPECT_EQ(read->hidden, "h");
    EXPECT_EQ(read->also_hidden, "x");
}

}  // namespace
}  // namespace zanthagent::json
