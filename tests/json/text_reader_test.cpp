// The text reader over request bytes: syntax messages, positions, nesting limit, UTF-8, and a
// request record read exactly as a host sends it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/read.h"

namespace zanthagent::json {

namespace {
// Target record for the reads below. An optional member stays empty when its key is absent or
// null. `command` and `non_shell_exec` have no empty state, so null is refused for both;
// `non_shell_exec` keeps false when its key is missing.
struct ExecInfo {
    std::string command;
    std::optional<std::string> method;
    std::optional<std::string> path;
    bool non_shell_exec = false;
    std::optional<std::string> remote_address;
    std::optional<std::string> route_id;
    std::optional<std::string> session_id;
    std::optional<std::string> user_id;
    std::optional<std::string> full_uri;
};
}  // namespace

// A specialization has to stand in a namespace that encloses its template, so the unnamed
// namespace is closed before it and opened again after it. It must also come before the first
// `from_slice<ExecInfo>`, which relies on it.
template <>
struct Record<ExecInfo> {
    // This text, not the C++ type name, appears in messages such as `expected struct
    // CommandExeInfo`. Changing it breaks the rows that quote it.
    static constexpr std::string_view name = "CommandExeInfo";
    // The order matters when a record is sent as an array: elements are matched by position, so in
    // `["ls",null,null,false,...]` the fourth fills `non_shell_exec`. The number of entries is the
    // 9 in `with 9 elements`.
    static constexpr auto fields = std::make_tuple(
        required("command", &ExecInfo::command), optional("method", &ExecInfo::method),
        optional("path", &ExecInfo::path), defaulted("non_shell_exec", &ExecInfo::non_shell_exec),
        optional("remote_address", &ExecInfo::remote_address), optional("route_id", &ExecInfo::route_id),
        optional("session_id", &ExecInfo::session_id), optional("user_id", &ExecInfo::user_id),
        optional("full_uri", &ExecInfo::full_uri));
};

namespace {

// Folds success and failure into one string, so a table row can state either. The values read are
// dropped here; the later tests check them.
std::string read_outcome(std::string_view input) {
    auto r = from_slice<ExecInfo>(input);
    return r ? std::string("ok") : r.error().to_string();
}

TEST(TextReader, RequestRecordCases) {
    struct Case {
        std::string input;
        std::string expected;  // "ok" or the whole error text, position included
    };
    const std::vector<Case> cases = {
        {R"({"command":"ls -l"})", "ok"},
        {R"({"command":"ls","non_shell_exec":true,"method":"GET","path":"/a"})", "ok"},
        {R"({"pid":12,"command":"ls","env":{"a":[1,2]},"env":3})", "ok"},
        {R"({"method":"GET"})", "missing field `command` at line 1 column 16"},
        // A repeated key is refused right after it, whatever follows.
        {R"({"command":"a","command":"b"})", "duplicate field `command` at line 1 column 24"},
        {R"({"command":"a","command" "b"})", "duplicate field `command` at line 1 column 24"},
        {R"({"command":"a","command")", "duplicate field `command` at line 1 column 24"},
        {R"({"command":null})", "invalid type: null, expected a string at line 1 column 15"},
        {R"({"command":"a","method":null})", "ok"},
        {R"({"command":"a","non_shell_exec":null})", "invalid type: null, expected a boolean at line 1 column 36"},
        {R"({"command":"a","non_shell_exec":"true"})",
         R"(invalid type: string "true", expected a boolean at line 1 column 38)"},
        // Every control character of a quoted value is escaped alike, C1 (U+0080 to U+009F) included.
        {R"({"command":"a","non_shell_exec":"\u0001\u007f\u0080\u0085\u009f\u00a0é\n\"\\'"})",
         "invalid type: string \"\\u{1}\\u{7f}\\u{80}\\u{85}\\u{9f}\xc2\xa0\xc3\xa9\\n\\\"\\\\'\", expected a boolean "
         "at line 1 column 79"},
        {R"({"command":5})", "invalid type: integer `5`, expected a string at line 1 column 12"},
        {R"(["ls",null,null,false,null,null,null,null,null])", "ok"},
        {R"(["ls",null,null])", "invalid length 4, expected struct CommandExeInfo with 9 elements at line 1 column 16"},
        {R"(["ls"])", "invalid length 1, expected struct CommandExeInfo with 9 elements at line 1 column 6"},
        {R"([])", "invalid length 0, expected struct CommandExeInfo with 9 elements at line 1 column 2"},
        {R"(["ls",null,null,false,null,null,null,null,null,null])", "trailing characters at line 1 column 48"},
        {R"(["ls",null,null,false,null,null,null,null,null,])", "trailing comma at line 1 column 48"},
        {R"("ls")", R"(invalid type: string "ls", expected struct CommandExeInfo at line 1 column 4)"},
        {R"({"command":"a"} x)", "trailing characters at line 1 column 17"},
        {"{\"command\":\"a\"}  \r\n\t ", "ok"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {R"({"command":"a")", "EOF while parsing an object at line 1 column 14"},
        {R"({"command":"a)", "EOF while parsing a string at line 1 column 13"},
        {R"({"command" "a"})", "expected `:` at line 1 column 12"},
        {R"({"command":"a" "x":1})", "expected `,` or `}` at line 1 column 16"},
        {R"({"command":"a",})", "trailing comma at line 1 column 16"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"({"command":"a\q"})", "invalid escape at line 1 column 15"},
        {R"({"command":"a\u12"})", "invalid escape at line 1 column 18"},
        {R"({"command":"\ud800"})", "lone leading surrogate in hex escape at line 1 column 18"},
        {R"({"command":"a\)", "EOF while parsing a string at line 1 column 14"},
        {R"({"command":"\udc00"})", "invalid unicode code point at line 1 column 18"},
        {R"({"command":"\ud800)", "EOF while parsing a string at line 1 column 18"},
        {R"({"command":"\ud800\)", "lone leading surrogate in hex escape at line 1 column 18"},
        {R"({"command":"\ud800\n"})", "lone leading surrogate in hex escape at line 1 column 18"},
        {R"({"command":"\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 24"},
        {R"({"command":"\ud800\ud800"})", "lone leading surrogate in hex escape at line 1 column 24"},
        {R"({"command":"\ud800\u00"})", "invalid escape at line 1 column 23"},
        // Keys are unescaped before they are matched.
        {R"({"comm\u0061nd":"a"})", "ok"},
        {R"({"command":"a","\u0063ommand":"b"})", "duplicate field `command` at line 1 column 29"},
        {"{\"command\":\"a\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 14"},
        {"{\"command\":\"\xff\"}", "invalid unicode code point at line 1 column 13"},
        {"{\"command\":\"\xc3\"}", "invalid unicode code point at line 1 column 13"},
        {"{\"\xff\":1,\"command\":\"a\"}", "invalid unicode code point at line 1 column 3"},
        // What is skipped is never text: its bytes need not be UTF-8, but it must still be JSON.
        {"{\"command\":\"a\",\"x\":\"\xff\xfe\",\"y\":{\"\xc3\":[\"\xed\xa0\x80\\n\"]}}", "ok"},
        {"{\"command\":\"a\",\"x\":\"\xff\x01\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 22"},
        {"{\"command\":\"a\",\"x\":\"\xff\\q\"}", "invalid escape at line 1 column 23"},
        {R"({"command":"a","x":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"})", "ok"},
        {R"({"command":"a","x":"\ud800x"})", "lone leading surrogate in hex escape at line 1 column 26"},
        {R"({"command":"a","x":"\udfff"})", "invalid unicode code point at line 1 column 26"},
        {R"({"command":"a","x":"\)", "EOF while parsing a string at line 1 column 21"},
        {"{\"command\":\"a\",\"x\":{\"\xff\" 1}}", "expected `:` at line 1 column 25"},
        {"{\"command\":\"a\",\"x\":\"\xff", "EOF while parsing a string at line 1 column 21"},
        {R"({"command":"a","x":[1,2})", "expected `,` or `]` at line 1 column 24"},
        {R"({"command":"a","x":[1,]})", "trailing comma at line 1 column 23"},
        {R"({"command":"a","x":01})", "invalid number at line 1 column 21"},
        {R"({"command":"a","x":-})", "invalid number at line 1 column 21"},
        {R"({"command":"a","x":1.})", "invalid number at line 1 column 22"},
        {R"({"command":"a","x":1e400})", "number out of range at line 1 column 24"},
        {R"({"command":"a","x":1e-400})", "ok"},
        {R"({"command":"a","x":nul})", "expected ident at line 1 column 23"},
        {R"({"command":"a","x":?})", "expected value at line 1 column 20"},
        {"\xef\xbb\xbf{\"command\":\"a\"}", "expected value at line 1 column 1"},
        {"{\n  \"command\": \"a\",\n  \"method\": 7\n}", "invalid type: integer `7`, expected a string at line 3 column 13"},
    };
    // A mismatch doesn't end the loop, so one run reports each failing row, with its input to tell
    // the rows apart.
    for (const auto& c : cases) EXPECT_EQ(read_outcome(c.input), c.expected) << c.input;
}

// Letter case is kept as well: `GeT` is not turned into `GET`.
TEST(TextReader, ValuesAreUnescapedAndKeptExactly) {
    auto r = from_slice<ExecInfo>(R"({"command":"a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00 Ü","method":"GeT"})");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->command, "a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80 \xc3\x9c");
    EXPECT_EQ(r->method, "GeT");
}

// A JSON text sent as a string value (a request body) reads back byte for byte: every ASCII
// character escaped as an encoder escapes it, escapes side by side, at the start and at the end,
// between runs of every length (some longer than a kilobyte) and multi-byte letters, each at every
// offset of the first few.
TEST(TextReader, QuotedJsonTextReadsBackExactly) {
    std::string body;
    // Stops below 0x80 because a single byte from there on is not valid UTF-8, and the encoder
    // used below throws on such text.
    for (int c = 1; c < 0x80; ++c) body += static_cast<char>(c);
    for (std::size_t n = 0; n < 40; ++n) body += "{\"k" + std::string(n, 'v') + "\":\"\\\"\\u00e9 \xc3\xa9\"}\n";
    body += std::string(1500, 'w') + "\xe2\x82\xac" + std::string(700, 'x') + "\"";
    // Runs of 0 to 36 letters. 37 and 3 share no factor, so within 111 steps each run length has
    // been followed both by a two-byte letter and by a quote; 300 steps cover that more than
    // twice.
    for (std::size_t n = 0; n < 300; ++n) body += std::string(n % 37, 'r') + (n % 3 == 0 ? "\xc3\xa9" : "\"");
    // Ends the value in two quotes and two backslashes. Once encoded, four backslashes stand
    // before the closing quote, which must still be taken as the end of the string and not as an
    // escaped quote.
    body += "\"\"\\\\";
    // Each round puts one more plain letter in front, which moves the whole body by one byte. With
    // k = 0 the value begins directly with an escape.
    for (std::size_t k = 0; k < 20; ++k) {
        const std::string text = std::string(k, 'a') + body;
        // `dump()` adds the surrounding quotes itself, so only the key and the braces are written
        // by hand. By default it leaves multi-byte letters unescaped, so they reach the reader as
        // raw bytes.
        auto r = from_slice<ExecInfo>(R"({"command":)" + nlohmann::json(text).dump() + "}");
        ASSERT_TRUE(r) << k << ": " << r.error().to_string();
        EXPECT_EQ(r->command, text) << k;
    }
}

// Long strings are scanned in blocks: every kind of byte that ends a plain run is found at every
// position of a block, before and after an escape.
TEST(TextReader, StringBytesAreJudgedAtEveryOffsetOfALongString) {
    // The 12 bytes up to and including the opening quote. The expected columns below are computed
    // from this length.
    const std::string prefix = R"({"command":")";
    for (std::size_t k = 0; k < 40; ++k) {
        const std::string before(k, 'a');
        // Keeps the plain letters at 47 in total whatever k is, so the tested bytes move through
        // the string while its length stays the same.
        const std::string after(47 - k, 'b');
        // Puts `middle` after k letters and returns the value read. The `error: ` prefix keeps a
        // failure from passing for a value.
        const auto value = [&](std::string_view middle) {
            auto r = from_slice<ExecInfo>(prefix + before + std::string(middle) + after + "\"}");
            return r ? r->command : "error: " + r.error().to_string();
        };
        // Columns count from 1: with k = 0 the tested byte follows the 12 bytes of the prefix and
        // is at column 13.
        const std::string column = std::to_string(prefix.size() + k + 1);
        EXPECT_EQ(value("\\n"), before + "\n" + after) << k;
        EXPECT_EQ(value("\\n" + before), before + "\n" + before + after) << k;
        EXPECT_EQ(value("\xc3\xa9"), before + "\xc3\xa9" + after) << k;
        // DEL is accepted unescaped; the control characters refused inside a string end at 0x1F.
        EXPECT_EQ(value("\x7f"), before + "\x7f" + after) << k;
        EXPECT_EQ(value("\x01"), "error: control character (\\u0000-\\u001F) found while parsing a string at line 1 column " + column) << k;
        EXPECT_EQ(value("\xff"), "error: invalid unicode code point at line 1 column " + column) << k;
        // The escape takes two source bytes, though it yields one character, so the bad byte lies
        // two columns further on: 15 for k = 0.
        EXPECT_EQ(value("\\n\x1f"), "error: control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                                         std::to_string(prefix.size() + k + 3)) << k;
    }
    auto unterminated = from_slice<ExecInfo>(prefix + std::string(100, 'a'));
    ASSERT_FALSE(unterminated);
    // 12 bytes of prefix and 100 letters: the column is that of the last byte present.
    EXPECT_EQ(unterminated.error().to_string(), "EOF while parsing a string at line 1 column 112");
}

// Wraps `inner` in `depth` arrays: `nested(2)` is `[[1]]`.
std::string nested(int depth, std::string_view inner = "1") {
    std::string s;
    for (int i = 0; i < depth; ++i) s += '[';
    s += inner;
    for (int i = 0; i < depth; ++i) s += ']';
    return s;
}

TEST(TextReader, NestingStopsAtTheHundredTwentyEighthLevel) {
    // The record's own braces count as the first level.
    auto ok = from_slice<ExecInfo>(R"({"command":"a","x":)" + nested(126) + "}");
    // 126 arrays and the record make 127 open levels, the most that is accepted. One more array
    // reaches 128 and fails, even though the key `x` is unknown: skipped values count towards the
    // limit too.
    EXPECT_TRUE(ok) << ok.error().to_string();
    auto deep = from_slice<ExecInfo>(R"({"command":"a","x":)" + nested(127) + "}");
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message(), "recursion limit exceeded");

    // No record surrounds the arrays here, so 127 of them fit where 126 did above.
    EXPECT_TRUE(parse(nested(127)));
    auto too_deep = parse(nested(128));
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error().message(), "recursion limit exceeded");
    // Far deeper input fails the same way without exhausting the stack.
    auto huge = parse(std::string(1'000'000, '['));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().message(), "recursion limit exceeded");
}

TEST(TextReader, UntypedValuesSortKeysKeepLastDuplicateAndNumberClasses) {
    // Integers keep their full range: 18446744073709551615 is 2^64 - 1 and -9223372036854775808 is
    // -2^63, both exact. `-0` becomes a float because an integer can't hold its sign. Unlike in a
    // record, a repeated key is no error here.
    auto v = parse(R"({"b":1,"a":[-1,1.5,18446744073709551615,-9223372036854775808,-0],"b":2})");
    ASSERT_TRUE(v) << v.error().to_string();
    EXPECT_EQ(v->begin().key(), "a");
    EXPECT_EQ((*v)["b"], 2);
    const auto& a = (*v)["a"];
    EXPECT_TRUE(a[0].is_number_integer());
    EXPECT_TRUE(a[1].is_number_float());
    EXPECT_EQ(a[2].get<std::uint64_t>(), UINT64_MAX);
    EXPECT_EQ(a[3].get<std::int64_t>(), INT64_MIN);
    EXPECT_TRUE(a[4].is_number_float());
}

}  // namespace
}  // namespace zanthagent::json
