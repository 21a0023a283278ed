// The password of a login: its digest, and the wiping of every buffer that held it.
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "features/login_fraud/login_info.h"
#include "features/login_fraud/password_digest.h"
#include "features/login_fraud/secret_text.h"
#include "json/read.h"

namespace zanthagent::features::login_fraud {
namespace {

// Reads through a raw pointer, so the buffer must still exist and hold at least n bytes. With n of
// zero the answer is true.
bool all_zero(const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

TEST(PasswordDigest, BlankPartsGiveNoDigest) {
    // HMAC-SHA256 under "k" of "a:pw:" and of "a:pw:u".
    const std::string no_user = "46431b0458ab739969ae2edebc1a7e5fa37317e33eb9b3ec1498c9531f757502";
    // An absent and an empty user give the same digest, since both leave the message at "a:pw:"
    // with its final colon. Blank values in the other three parts give no digest at all.
    const std::string user = "ba4df5bd18b79bf4e89e5b319dc52ad4e5197884f27d6042faafe92bdfa60a16";
    const struct {
        const char* app_id;
        const char* key;
        const char* password;
        std::optional<std::string> user_id;
        std::optional<std::string> digest;
    } rows[] = {
        {"a", "k", "pw", std::nullopt, no_user},
        {"a", "k", "pw", "", no_user},
        {"a", "k", "pw", "u", user},
        {" ", "k", "pw", "u", std::nullopt},
        {"a", "\t", "pw", "u", std::nullopt},
        {"a", "k", "", "u", std::nullopt},
        {"a", "k", "\u3000\n", "u", std::nullopt},  // Unicode white space only
    };
    for (const auto& row : rows) {
        EXPECT_EQ(password_digest(row.app_id, row.key, row.password, row.user_id), row.digest)
            << row.app_id << "|" << row.key << "|" << row.password;
    }
}

TEST(SecretText, WipingOverwritesTheWholeBuffer) {
    // The short text fits inside the string object, while 100 characters need a heap buffer, so
    // both kinds of storage are covered.
    for (std::string text : {std::string("short"), std::string(100, 'p')}) {
        const char* buffer = text.data();
        // Pointer and capacity are taken before the wipe, which must keep the buffer allocated or
        // the later read would dangle. Checking the capacity rather than the size also covers
        // bytes beyond the text.
        const std::size_t capacity = text.capacity();
        wipe(text);
        EXPECT_TRUE(text.empty());
        EXPECT_TRUE(all_zero(buffer, capacity));
    }
}

TEST(SecretText, AMovedFromTextKeepsNoCopy) {
    // A short text lives inside the object: moving copies it out and must wipe what stays behind.
    SecretText source("hunter2");
    // Taken before the move, as the view is empty afterwards. The 7 below is the length of
    // "hunter2".
    const char* inside = source.view().data();
    SecretText target(std::move(source));
    EXPECT_EQ(target.view(), "hunter2");
    EXPECT_TRUE(source.view().empty());
    EXPECT_TRUE(all_zero(inside, 7));

    SecretText assigned("other");
    const char* target_inside = target.view().data();
    // Assignment has to replace the old text "other" and also wipe the source, just as
    // construction does.
    assigned = std::move(target);
    EXPECT_EQ(assigned.view(), "hunter2");
    EXPECT_TRUE(target.view().empty());
    EXPECT_TRUE(all_zero(target_inside, 7));
}

TEST(SecretText, ReadFromALoginDocument) {
    auto login = json::from_slice<LoginInfo>(R"({"event_name":"Failure","password":"p\u0077"})");
    ASSERT_TRUE(login) << login.error().to_string();
    EXPECT_EQ(login->password->view(), "pw");
    auto wrong = json::from_slice<LoginInfo>(R"({"event_name":"Failure","password":true})");
    ASSERT_FALSE(wrong);
    // The message names the type found but not its value. Column 35 is the colon after the key,
    // just before the value.
    EXPECT_EQ(wrong.error().to_string(), "invalid type: boolean, expected a string at line 1 column 35");
}

}  // namespace
}  // namespace zanthagent::features::login_fraud
