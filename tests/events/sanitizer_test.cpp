// URI sanitising, keyed hashes, key generation and the per-field rules every event applies.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "events/sanitizer.h"

namespace zanthagent::events::sanitizer {
namespace {

// Text up to the first "?" is kept as it stands, and each piece between "&" signs after it is cut
// to its name plus "=". A fragment or second "?" inside a value goes with that value, so
// "/a?x=1#frag" gives "/a?x=".
TEST(SanitizeUri, KeepsNamesAndDropsValues) {
    // A query that is one piece without "=" is dropped, since it may itself be a value: "/a?token"
    // gives "/a?". Beside another piece it counts as a name, so "/a?x=1&y" gives "/a?x=&y=", and
    // an empty piece there still gets its "=".
    const std::pair<const char*, const char*> cases[] = {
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
        {"/a?q=%41%42", "/a?q="},
        {"/a?a+b=c+d&&", "/a?a+b=&=&="},
        {"?=", "?="},
        {"http://h/p?user=bob&pass=secret", "http://h/p?user=&pass="},
        {"/\xc3\xa4?\xc3\xb6=\xff", "/\xc3\xa4?\xc3\xb6="},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(sanitize_uri(std::string_view(in)), out) << in;
        // Already sanitised text stays as it is.
        EXPECT_EQ(sanitize_uri(std::string_view(out)), out) << out;
    }
}

TEST(SanitizeUri, AbsentStaysAbsentAndEveryTextKindIsAccepted) {
    // Absent and empty are different results: nullopt stays nullopt, while a present empty text
    // comes back present and empty.
    EXPECT_EQ(sanitize_uri(std::nullopt), std::nullopt);
    EXPECT_EQ(sanitize_uri(std::optional<std::string_view>("")), std::optional<std::string>(""));
    EXPECT_EQ(sanitize_uri(std::optional<std::string_view>("/a?b=c")), std::optional<std::string>("/a?b="));
    const std::string owned = "/p?k=v";
    EXPECT_EQ(sanitize_uri(owned), "/p?k=");
    EXPECT_EQ(sanitize_uri("/p?k=v"), "/p?k=");
    EXPECT_EQ(sanitize_uri(std::optional<std::string>(owned)), std::optional<std::string>("/p?k="));
}

// SHA-256 yields 32 bytes and the first 16 are kept, hence 32 hex digits. An empty text or key
// still yields a hash.
TEST(HmacStr, FirstHalfOfHmacSha256InLowerCaseHex) {
    struct Case {
        std::string text;
        std::string key;
        const char* expected;
    };
    const Case cases[] = {
        {"", "", "b613679a0814d9ec772f95d778c35fc5"},
        {"", "key", "5d5d139563c95b5967b9bd9a8c9b233a"},
        {"what do ya want for nothing?", "Jefe", "5bdcc146bf60754e6a042426089575c7"},
        // A key longer than the block is hashed first.
        {"Test Using Larger Than Block-Size Key - Hash Key First", std::string(131, '\xaa'),
         "60e431591ee0b67f0d8a26aacbf5b77f"},
    };
    for (const auto& c : cases) EXPECT_EQ(hmac_str(c.text, c.key), c.expected) << c.text;
}

TEST(HmacStr, SameResultOnEveryThreadAndAfterOtherKeys) {
    const std::string expected = hmac_str("what do ya want for nothing?", "Jefe");
    std::vector<std::thread> threads;
    // Sized before any thread starts, so the elements never move and each thread can write its own
    // slot without a lock.
    std::vector<std::string> results(8);
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, i] {
            // Key lengths run from 0 to 49, so each known hash follows one under a different key,
            // and key state carried over between calls would change it.
            for (int round = 0; round < 50; ++round) {
                (void)hmac_str("other", std::string(static_cast<std::size_t>(round), 'k'));
                results[i] = hmac_str("what do ya want for nothing?", "Jefe");
            }
        });
    }
    // The slots may be read only once every writer has finished.
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
}

TEST(GenerateHmacKey, ThirtyTwoFreshLowerCaseHexDigits) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        auto key = generate_hmac_key();
        // Stops the test on failure, before the value is dereferenced below.
        ASSERT_TRUE(key) << key.error();
        ASSERT_EQ(key->size(), 32u);
        EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos) << *key;
        seen.insert(*key);
    }
    // The set drops duplicates, so 64 entries mean no key came twice.
    EXPECT_EQ(seen.size(), 64u);
}

// Whitespace only decides whether the id is blank; the hash covers the original bytes, so " ab "
// and "ab" differ.
TEST(SessionIdRule, BlankBecomesAbsentOtherwiseHashedUntrimmed) {
    const std::string key = "key";
    struct Case {
        std::optional<std::string> in;
        std::optional<std::string> out;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {" \t\r\n\v\f", std::nullopt},
        {"\xe3\x80\x80\xc2\xa0", std::nullopt},  // ideographic and no-break space
        {" ab ", "59db330f515bbaeb00d95eedb4ce2003"},
        {"ab", "5c1c0c948cbef5ad7d191e46e5901fa0"},
        {"\xe3\x80\x80x", "5b40f9a701a211fe8f9f9ca342399dd8"},
    };
    for (const auto& c : cases) {
        // The rule rewrites its argument in place, so it gets a copy and the input remains for the
        // failure message.
        auto sid = c.in;
        sanitize_session_id(sid, key);
        EXPECT_EQ(sid, c.out) << c.in.value_or("<absent>");
    }
}

// The field is edited in place, and an absent one must not turn into an empty text.
TEST(UriFieldRule, SanitisesPresentUris) {
    std::optional<std::string> absent;
    sanitize_uri_field(absent);
    EXPECT_FALSE(absent);
    std::optional<std::string> plain = "/a/b";
    sanitize_uri_field(plain);
    EXPECT_EQ(plain, "/a/b");
    std::optional<std::string> query = "/a?x=1&y";
    sanitize_uri_field(query);
    EXPECT_EQ(query, "/a?x=&y=");
}

}  // namespace
}  // namespace zanthagent::events::sanitizer
