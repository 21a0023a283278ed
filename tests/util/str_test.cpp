// Text helpers: trimming, lower-casing readers, byte strings as JSON text, the size estimate.
#include <gtest/gtest.h>

#include "json/read.h"
#include "util/str.h"
#include "util/value_length.h"

namespace zanthagent::util {
namespace {

// Trimming stops while one character is left, so "///" gives "/" and a root path isn't emptied.
// Leading separators stay, as in "//a".
TEST(Str, TrimFromEndNeverRemovesTheFirstCharacter) {
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/", "a/b"}, {"a///", "a"}, {"/", "/"}, {"///", "/"}, {"//a", "//a"}, {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(str::trim_from_end(in, '/'), out) << in;
    // Without a character to trim, the text is returned whole.
    EXPECT_EQ(str::trim_from_end("a///", std::nullopt), "a///");
}

TEST(Str, LowerCasing) {
    EXPECT_EQ(str::to_lower_unicode("GET"), "get");
    // The literal is split because "B" is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(str::to_lower_unicode("\xc3\x84" "B"), "\xc3\xa4" "b");                  // ÄB -> äb
    // The capital sigma ends the word, so it maps to the final form (cf 82) instead of the usual
    // one (cf 83); lowering therefore depends on neighbouring characters.
    EXPECT_EQ(str::to_lower_unicode("\xce\x9f\xce\x94\xce\x9f\xce\xa3"),                 // ΟΔΟΣ
              "\xce\xbf\xce\xb4\xce\xbf\xcf\x82");                                       // οδος, final sigma
    // Two bytes become three here, so the result can't be written over the input in place.
    EXPECT_EQ(str::to_lower_unicode("\xc4\xb0"), "i\xcc\x87");                          // İ maps to two characters
    EXPECT_EQ(str::to_lower_ascii("\xc3\x84" "B"), "\xc3\x84" "b");
}

// Each member is read through a different helper, which lets one JSON object exercise all three.
struct Lowered {
    std::string method;
    std::optional<std::string> path;
    std::optional<std::string> kind;
};

}  // namespace
}  // namespace zanthagent::util

template <>
struct zanthagent::json::Record<zanthagent::util::Lowered> {
    using L = zanthagent::util::Lowered;
    static constexpr std::string_view name = "Lowered";
    static constexpr auto fields =
        std::make_tuple(required<util::str::deser_string_to_lower_ascii>("method", &L::method),
                        optional<util::str::ToLower>("path", &L::path),
                        optional<util::str::ToLowerAscii>("kind", &L::kind));
};

namespace zanthagent::util {
namespace {

TEST(Str, LowerCasingMemberReaders) {
    auto r = json::from_slice<Lowered>(R"({"method":"P\u00d6ST","path":"/\u00c4/B","kind":null})");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->method, "p\xc3\x96st");
    EXPECT_EQ(r->path, "/\xc3\xa4/b");
    EXPECT_FALSE(r->kind);
    auto bad = json::from_slice<Lowered>(R"({"method":1})");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "invalid type: integer `1`, expected a string");
}

TEST(Str, BytesAsJsonString) {
    std::string out;
    json::Writer w(out);
    w.begin_array();
    str::serialize_bytes_as_str(w, "k1");
    // The explicit length is needed because the first byte is NUL. These bytes aren't valid UTF-8,
    // so they are written as two lower-case hex digits each, where "k1" stays text.
    str::serialize_bytes_as_str(w, std::string_view("\x00\xff\x10", 3));
    w.end_array();
    EXPECT_EQ(out, R"(["k1","00ff10"])");
}

TEST(ValueLength, CountsCompactTextWithASeparatorPerElement) {
    // Each element adds a separator, even the last, so "[1,2]" counts 2 brackets, 2 digits and 2
    // separators: 6, one above its real length. Numbers count as plain decimals: 2.0 as "2", 1e21
    // as 22 digits.
    const std::pair<const char*, std::size_t> cases[] = {
        {R"({"a":1})", 8}, {"[1,2]", 6}, {R"("")", 2}, {"null", 4}, {"false", 5}, {"true", 4},
        {"-12", 3}, {"2.5", 3}, {"2.0", 1}, {"1e21", 22}, {"[]", 2}, {"{}", 2}, {R"({"ab":[null,"xy"]})", 20},
    };
    for (const auto& [text, len] : cases) {
        auto v = json::parse(text);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(value_length(*v), len) << text;
    }
}

}  // namespace
}  // namespace zanthagent::util

namespace zanthagent::util {
namespace {

TEST(Str, BlankMeansOnlyUnicodeWhiteSpace) {
    for (const char* blank : {"", " ", "\t\n\v\f\r ", "\xc2\x85", "\xc2\xa0", "\xe2\x80\x80\xe2\x80\xa8\xe3\x80\x80"}) {
        EXPECT_TRUE(str::is_blank(blank)) << blank;
    }
    // Malformed bytes count as content, so a space followed by a cut-off sequence is not blank.
    for (const char* text : {"a", " a ", "\x1c", "\xe2\x80\x8b" /* zero-width space */, "\xff", " \xc2"}) {
        EXPECT_FALSE(str::is_blank(text)) << text;
    }
}

TEST(Str, LossyUtf8ReplacesEachInvalidSequence) {
    const std::string r = "\xef\xbf\xbd";
    // A sequence that starts correctly but is cut short gives one replacement, so e2 82 yields
    // one. In ed a0 80 the second byte can't follow the first, so each of the three bytes is
    // replaced separately. The "(" after c3 is kept, not swallowed.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain \xe2\x82\xac", "plain \xe2\x82\xac"},
        {"\xff", r},
        {"a\xc3(b", "a" + r + "(b"},
        {"\xe2\x82", r},                          // cut short at the end
        {"\xf0\x90\x80", r},
        {"\xed\xa0\x80", r + r + r},              // surrogate
        {"\xf4\x90\x80\x80", r + r + r + r},      // beyond U+10FFFF
        {"\xc0\xaf", r + r},                      // overlong
        {"\xe0\x80\xaf", r + r + r},
        {"\xf0\x9f\x98\x80x\xf0\x9f", "\xf0\x9f\x98\x80x" + r},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(str::to_utf8_lossy(in), out) << in;
        EXPECT_TRUE(str::is_valid_utf8(str::to_utf8_lossy(in))) << in;
    }
}

}  // namespace
}  // namespace zanthagent::util
