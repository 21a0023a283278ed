// Conversions between the JVM's modified UTF-8, UTF-8 and the UTF-16 units of Java strings, and
// the JNI calls a native method makes to read a Java string.
#include <jni.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exports/jni/java_strings.h"

extern "C" JNIEXPORT jstring JNICALL Java_io_zanth_appsensor_LibZanthAgent_sanitizeUri(JNIEnv* env, jclass,
                                                                                     jstring uri);

namespace zanthagent::exports::jni {
namespace {

TEST(JavaStrings, ModifiedUtf8ToUtf16) {
    const struct {
        std::string_view bytes;
        std::u16string units;
    } ok[] = {
        {"", u""},
        {"/a?b=c", u"/a?b=c"},
        {"\xc3\xa9\xe2\x82\xac", u"\u00e9\u20ac"},
        {std::string_view("\xc0\x80", 2), std::u16string(1, u'\0')},                        // NUL as the JVM writes it
        {"\xed\xa0\xbd\xed\xb8\x80", u"\U0001F600"},                                       // surrogates one by one
        {"\xf0\x9f\x98\x80", u"\U0001F600"},                                               // plain UTF-8 four bytes
        {"\xed\xa0\xbd", std::u16string(1, char16_t(0xd83d))},                             // a lone surrogate stays one
    };
    for (const auto &c : ok) {
        auto units = modified_utf8_to_utf16(c.bytes);
        ASSERT_TRUE(units) << c.bytes;
        EXPECT_EQ(*units, c.units) << c.bytes;
    }
    for (std::string_view bad : {"\xff", "\x80", "\xc3", "\xe2\x82", "\xc1\x81", "\xe0\x80\x80", "\xf4\x90\x80\x80"}) {
        EXPECT_FALSE(modified_utf8_to_utf16(bad)) << "malformed input is refused";
    }
    EXPECT_EQ(utf8_to_utf16("5.0.2"), u"5.0.2");
}

// A JNI environment that records the functions called on it; GetStringUTFChars hands out `chars`
// (null: the JVM could not, and a Java exception is pending).
struct RecordingJni {
    static inline const char* chars = nullptr;
    static inline std::vector<std::string> calls;
    static inline std::u16string made;

    static const char* JNICALL get_chars(JNIEnv*, jstring, jboolean*) {
        calls.emplace_back("GetStringUTFChars");
        return chars;
    }
    static jsize JNICALL get_length(JNIEnv*, jstring) {
        calls.emplace_back("GetStringUTFLength");
        return chars == nullptr ? 0 : static_cast<jsize>(std::strlen(chars));
    }
    static void JNICALL release_chars(JNIEnv*, jstring, const char*) { calls.emplace_back("ReleaseStringUTFChars"); }
    static jstring JNICALL new_string(JNIEnv*, const jchar* units, jsize length) {
        calls.emplace_back("NewString");
        made.assign(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(length));
        return reinterpret_cast<jstring>(&made);
    }
};

TEST(JavaStrings, SanitizeUriReadsTheStringOnlyWhenTheJvmGaveIt) {
    JNINativeInterface_ functions{};
    functions.GetStringUTFChars = RecordingJni::get_chars;
    functions.GetStringUTFLength = RecordingJni::get_length;
    functions.ReleaseStringUTFChars = RecordingJni::release_chars;
    functions.NewString = RecordingJni::new_string;
    JNIEnv env{};
    env.functions = &functions;
    auto uri = reinterpret_cast<jstring>(&functions);  // any non-null reference

    const struct {
        const char* chars;
        std::vector<std::string> calls;
        bool answered;
    } rows[] = {
        {nullptr, {"GetStringUTFChars"}, false},
        {"/a?b=c", {"GetStringUTFChars", "GetStringUTFLength", "ReleaseStringUTFChars", "NewString"}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.chars == nullptr ? "no characters" : row.chars);
        RecordingJni::chars = row.chars;
        RecordingJni::calls.clear();
        RecordingJni::made.clear();
        jstring answer = Java_io_zanth_appsensor_LibZanthAgent_sanitizeUri(&env, nullptr, uri);
        EXPECT_EQ(RecordingJni::calls, row.calls);
        EXPECT_EQ(answer != nullptr, row.answered);
        if (row.answered) {
            EXPECT_EQ(RecordingJni::made, u"/a?b=");
        }
    }
}

}  // namespace
}  // namespace zanthagent::exports::jni
