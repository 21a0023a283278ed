// The string leaves of request content that carries JSON: every value of a repeated member name.
#include "json/string_leaves.h"

#include <gtest/gtest.h>

namespace zanthagent::json {
namespace {

std::vector<StringLeaf> leaves(std::string_view text, std::optional<std::string_view> root, MemberOrder order) {
    auto out = string_leaves(text, root, order);
    EXPECT_TRUE(out.has_value()) << text;
    return out.value_or(std::vector<StringLeaf>{});
}

StringLeaf leaf(std::string path, std::string value) { return {std::move(path), std::move(value)}; }

TEST(StringLeaves, PathsAndBothMemberOrders) {
    const std::string_view text = R"({"b":"1","a":{"y":"2","x":["3",4,null,{"z":"5"}]},"b":"6","":"7","\u0061":true})";
    EXPECT_EQ(leaves(text, std::nullopt, MemberOrder::Document),
              (std::vector<StringLeaf>{leaf("b", "1"), leaf("a.y", "2"), leaf("a.x.0", "3"), leaf("a.x.3.z", "5"),
                                       leaf("b", "6"), leaf("", "7")}));
    // By name at every level; the values of the repeated name "b" in the order written.
    EXPECT_EQ(leaves(text, "p", MemberOrder::ByName),
              (std::vector<StringLeaf>{leaf("p.", "7"), leaf("p.a.x.0", "3"), leaf("p.a.x.3.z", "5"), leaf("p.a.y", "2"),
                                       leaf("p.b", "1"), leaf("p.b", "6")}));
    EXPECT_EQ(leaves(R"(["x",["y"]])", "", MemberOrder::ByName), (std::vector<StringLeaf>{leaf(".0", "x"), leaf(".1.0", "y")}));
    EXPECT_EQ(leaves(R"("lone")", std::nullopt, MemberOrder::ByName), (std::vector<StringLeaf>{{std::nullopt, "lone"}}));
    EXPECT_EQ(leaves(R"(" \"esc\" ")", "r", MemberOrder::Document), (std::vector<StringLeaf>{leaf("r", " \"esc\" ")}));
}

TEST(StringLeaves, TextThatIsNotOneJsonValueGivesNothing) {
    std::string deep(128, '[');
    deep += std::string(128, ']');
    std::string ok(127, '[');
    ok += R"("v")" + std::string(127, ']');
    for (const std::string_view text : {"", "{", R"({"a":"1"} x)", R"({"a":})", R"(["a",])", "nul", deep.c_str()}) {
        EXPECT_FALSE(string_leaves(text, std::nullopt, MemberOrder::ByName).has_value()) << text;
    }
    EXPECT_EQ(leaves(ok, std::nullopt, MemberOrder::ByName).size(), 1u);
}

// One scratch space walked over texts of every shape in turn, larger and smaller than the one
// before, valid and not, gives each text's own leaves: nothing of an earlier walk shows through.
TEST(StringLeaves, ReusedScratchGivesEachTextItsOwnLeaves) {
    const struct {
        std::string_view text;
        std::optional<std::string_view> root;
        MemberOrder order;
    } walks[] = {
        {R"({"b":"1","a":{"y":"2","x":["3",{"z":"5"}]},"b":"6"})", "p", MemberOrder::ByName},
        {R"("lone")", std::nullopt, MemberOrder::Document},
        {R"({"a":"1"} x)", "p", MemberOrder::Document},
        {R"(["a","b","c","d","e","f","g","h"])", "", MemberOrder::Document},
        {R"({"k":"with a value longer than any short string keeps inline"})", std::nullopt, MemberOrder::ByName},
        {R"({"z":"1","y":{"b":"2","a":"3"}})", "", MemberOrder::ByName},
        {R"({"n":5})", "", MemberOrder::Document},
        {R"(["x",["y"]])", "", MemberOrder::ByName},
    };
    StringLeavesScratch scratch;
    for (int round = 0; round < 2; ++round) {
        for (const auto& w : walks) {
            const auto expected = string_leaves(w.text, w.root, w.order);
            ASSERT_EQ(string_leaves_into(w.text, w.root, w.order, scratch), expected.has_value()) << w.text;
            const auto got = scratch.leaves();
            EXPECT_EQ(std::vector<StringLeaf>(got.begin(), got.end()), expected.value_or(std::vector<StringLeaf>{}))
                << w.text;
        }
        scratch.trim(2);
    }
}

}  // namespace
}  // namespace zanthagent::json
