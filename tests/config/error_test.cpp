// Configuration errors and boolean properties given as text.
#include <gtest/gtest.h>

#include "config/error.h"
#include "config/parse_bool.h"
#include "json/read.h"
#include "util/error.h"

namespace zanthagent::config {
namespace {

// Checks the parser for booleans given as text and the error type for configuration failures. An
// error carries a message, an enabled flag and a list of warnings, and it can be made from a JSON
// reader error or a system error code, whose text becomes the message.
TEST(ParseBool, AcceptsExactWordsAndTrimmedDigits) {
    const std::pair<const char*, bool> accepted[] = {
        {"true", true}, {"false", false}, {"1", true}, {"0", false}, {" 1 ", true}, {"\t0\t", false},
    };
    for (const auto& [text, value] : accepted) {
        auto r = builder::parse_bool("enabled", text);
        ASSERT_TRUE(r) << text;
        EXPECT_EQ(*r, value) << text;
    }
    // Missing text means false, whereas empty text is an error in the list below.
    auto absent = builder::parse_bool("enabled", std::nullopt);
    ASSERT_TRUE(absent);
    EXPECT_FALSE(*absent);

    // Blanks are trimmed for digits but not for words: " 1 " passes above and " true" fails here.
    // The message repeats the text untrimmed.
    for (const char* text : {"TRUE", "True", " true", "yes", "10", ""}) {
        auto r = builder::parse_bool("enabled", text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().message, std::string("Failed to parse boolean: Value ") + text +
                                         " for config property enabled is not true/false or 0/1");
        EXPECT_TRUE(r.error().enabled);
        EXPECT_TRUE(r.error().warnings.empty());
    }
}

TEST(AgentConfigError, DisplayAndDebugForms) {
    error::AgentConfigError e{"bad \"x\"", false, {"one", "two"}};
    // The display form prints quotes as they are and puts each warning on its own indented line;
    // the debug form escapes them.
    EXPECT_EQ(e.to_string(), "bad \"x\"\n\tWarning: one\n\tWarning: two");
    EXPECT_EQ(e.debug(), R"(AgentConfigError { message: "bad \"x\"", enabled: false, warnings: ["one", "two"] })");
    EXPECT_EQ((error::AgentConfigError{"m", true, {}}.to_string()), "m");
}

TEST(AgentConfigError, FromReaderAndSystemErrorsKeepTheirText) {
    auto r = json::parse("{");
    ASSERT_FALSE(r);
    auto e = error::AgentConfigError::from_json(r.error());
    // The input ends after its single character, and that position is part of the message.
    EXPECT_EQ(e.message, "EOF while parsing an object at line 1 column 1");
    EXPECT_TRUE(e.enabled);
    EXPECT_EQ(util::error::ZanthError(r.error()).to_string(), e.message);
    auto io = error::AgentConfigError::from_io(std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(io.message, "Permission denied");
}

}  // namespace
}  // namespace zanthagent::config
