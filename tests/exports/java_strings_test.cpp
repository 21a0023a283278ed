// Conversions between the JVM's modified UTF-8, UTF-8 and the UTF-16 units of Java strings.
#include <gtest/gtest.h>

#include "exports/jni/java_strings.h"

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

}  // namespace
}  // namespace zanthagent::exports::jni
