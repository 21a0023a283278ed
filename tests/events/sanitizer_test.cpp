// URI sanitising and the keyed hash of session identifiers.
#include <gtest/gtest.h>

#include "events/sanitizer.h"

namespace zanthagent::events::sanitizer {
namespace {

TEST(SanitizeUri, KeepsNamesDropsValues) {
    const struct {
        const char *uri;
        const char *sanitized;
    } rows[] = {
        {"", ""},
        {"/a/b", "/a/b"},
        {"/a/b#x", "/a/b#x"},
        {"/a/b?", "/a/b?"},
        {"/a?token", "/a?"},
        {"/a?x=1&y=2", "/a?x=&y="},
        {"/a?x=1&y", "/a?x=&y="},
        {"/a?x=1&", "/a?x=&="},
        {"/a?&x=1", "/a?=&x="},
        {"/a?x=1#frag", "/a?x="},
        {"/a#frag?x=1", "/a#frag?x="},
        {"/a?x=1?y=2", "/a?x="},
        {"/a?x==1", "/a?x="},
        {"/a?q=%41%42+c", "/a?q="},
        {"?=", "?="},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(sanitize_uri(std::string_view(row.uri)), row.sanitized) << row.uri;
        EXPECT_EQ(sanitized_uri_length(row.uri), std::string_view(row.sanitized).size()) << row.uri;
    }
    EXPECT_EQ(sanitize_uri(std::nullopt), std::nullopt);
}

TEST(HmacStr, FirstSixteenBytesInLowerHex) {
    // RFC 4231 test case 2: HMAC-SHA256("Jefe", "what do ya want for nothing?").
    EXPECT_EQ(hmac_str("what do ya want for nothing?", "Jefe"), "5bdcc146bf60754e6a042426089575c7");
    const std::string empty = hmac_str("", "");
    EXPECT_EQ(empty.size(), 32u);
    EXPECT_EQ(empty, "b613679a0814d9ec772f95d778c35fc5");
    // A key longer than the 64-byte block is hashed first (RFC 4231 test case 6).
    EXPECT_EQ(hmac_str("Test Using Larger Than Block-Size Key - Hash Key First", std::string(131, '\xaa')),
              "60e431591ee0b67f0d8a26aacbf5b77f");
}

}  // namespace
}  // namespace zanthagent::events::sanitizer
