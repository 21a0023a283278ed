// Lexical path normalisation in both styles, and comparable paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/read.h"
#include "util/path.h"

namespace zanthagent::util::path {
namespace {

// A backslash and a drive-like "C:" are ordinary name text in this style, so "a\b" and "C:/x" come
// back unchanged.
TEST(Path, PosixNormalisation) {
    // A ".." cancels the nearest plain name before it, stays when no such name is left, and is
    // dropped at the root. In "a/../b/../../c" the first two cancel a and b and the third
    // survives, giving "../c", while "/../a" gives "/a". A relative path with nothing left becomes
    // ".".
    const std::pair<const char*, const char*> cases[] = {
        {"", "."}, {".", "."}, {"./a", "a"}, {"a/./b", "a/b"}, {"a//b/", "a/b"}, {"a/b/../c", "a/c"},
        {"a/..", "."}, {"a/../..", ".."}, {"a/../../b", "../b"}, {"../../a", "../../a"}, {"/", "/"}, {"//", "/"},
        {"/..", "/"}, {"/../a", "/a"}, {"/a/b/../../..", "/"}, {"a\\b", "a\\b"}, {"/a/./b/.", "/a/b"},
        {"a/../b/../../c", "../c"}, {"C:/x", "C:/x"}, {"..", ".."},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(normalize_path(in, PathStyle::Posix), out) << in;
        EXPECT_EQ(normalize_path(out, PathStyle::Posix), out) << "idempotent: " << out;
    }
}

TEST(Path, WindowsNormalisation) {
    // The prefix and root decide what ".." may remove: "C:\.." drops it at the root, but "C:.."
    // has a drive and no root, so it stays. A bare share gains a trailing root, and a share prefix
    // keeps its own slashes, as in "//server/share\x". "\\server" names no share, so its doubled
    // separator collapses.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\a\\..\\b", "C:\\b"}, {"C:/a/./b/", "C:\\a\\b"}, {"c:\\x", "c:\\x"}, {"C:..", "C:.."},
        {"C:..\\x", "C:..\\x"}, {"C:\\..", "C:\\"}, {"a/b\\c", "a\\b\\c"}, {"C:", "C:"}, {"C:.", "C:"},
        {"\\a\\..\\..", "\\"}, {"", "."}, {"a\\..", "."},
        {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"}, {"\\\\server\\share", "\\\\server\\share\\"},
        {"\\\\server\\share\\..", "\\\\server\\share\\"}, {"//server/share/x", "//server/share\\x"},
        {"\\\\.\\COM1\\x\\", "\\\\.\\COM1\\x"}, {"\\\\?\\C:\\a\\.\\b", "\\\\?\\C:\\a\\b"},
        // After a verbatim prefix only "\" separates.
        {"\\\\?\\C:\\a/b", "\\\\?\\C:\\a/b"}, {"\\\\?\\UNC\\srv\\shr\\x", "\\\\?\\UNC\\srv\\shr\\x"},
        {"\\\\server", "\\server"}, {"1:\\x", "1:\\x"},
        // A drive-like name uncovered by ".." stays a relative name.
        {"x/../C:/y", ".\\C:\\y"}, {"x\\..\\c:.", ".\\c:."},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(normalize_path(in, PathStyle::Windows), out) << in;
        // The second pass matters for "x/../C:/y": with x cancelled, a bare "C:\y" would read as a
        // drive path, so the result is ".\C:\y" and its leading "." must survive.
        EXPECT_EQ(normalize_path(out, PathStyle::Windows), out) << "idempotent: " << out;
    }
}

TEST(Path, ComponentsAndAbsoluteness) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(components("/a/b", PathStyle::Posix), (V{"/", "a", "b"}));
    EXPECT_EQ(components("../a", PathStyle::Posix), (V{"..", "a"}));
    EXPECT_EQ(components(".", PathStyle::Posix), (V{"."}));
    // Drive and root are separate items, whereas server and share below form one prefix item.
    EXPECT_EQ(components("C:\\a\\b", PathStyle::Windows), (V{"C:", "\\", "a", "b"}));
    EXPECT_EQ(components("\\\\srv\\shr\\x", PathStyle::Windows), (V{"\\\\srv\\shr", "\\", "x"}));

    // The Windows style needs both a prefix and a root: "C:a" lacks the root and "\a" lacks the
    // drive. A bare share counts as absolute without a trailing separator.
    const std::tuple<const char*, PathStyle, bool> cases[] = {
        {"/a", PathStyle::Posix, true},          {"a", PathStyle::Posix, false},
        {"C:\\a", PathStyle::Posix, false},      {"C:\\a", PathStyle::Windows, true},
        {"C:a", PathStyle::Windows, false},      {"\\a", PathStyle::Windows, false},
        {"\\\\srv\\shr", PathStyle::Windows, true}, {"\\\\?\\C:\\x", PathStyle::Windows, true},
    };
    for (const auto& [p, style, absolute] : cases) EXPECT_EQ(is_absolute(p, style), absolute) << p;
}

TEST(Path, ComparablePathsIgnoreCaseOnlyInTheWindowsStyle) {
    // Normalisation runs before the upper-casing, so "x\.." is already gone from both stored
    // forms.
    auto win = OSComparablePathBuf::from("c:\\Straße\\x\\..", PathStyle::Windows);
    EXPECT_EQ(win.original(), "c:\\Straße");
    // The sharp s expands to "SS", so the two forms can differ in length and offsets into one
    // don't fit the other.
    EXPECT_EQ(win.uppercase(), "C:\\STRASSE");
    EXPECT_EQ(win.comparison_form(), "C:\\STRASSE");
    EXPECT_EQ(win, OSComparablePathBuf::from("C:/STRASSE", PathStyle::Windows));
    // The components come from the upper-case form, not from the original spelling.
    EXPECT_EQ(win.components(), (std::vector<std::string_view>{"C:", "\\", "STRASSE"}));
    EXPECT_EQ(win.debug(), R"(OSComparablePathBuf { original: "c:\\Straße", uppercase: "C:\\STRASSE" })");

    auto posix = OSComparablePathBuf::from("/Tmp/./a\"b", PathStyle::Posix);
    EXPECT_EQ(posix.original(), "/Tmp/a\"b");
    // With no upper-case form to compare, "/Tmp" and "/tmp" stay different, and the debug text
    // leaves that field out.
    EXPECT_FALSE(posix.uppercase());
    EXPECT_NE(posix, OSComparablePathBuf::from("/tmp/a\"b", PathStyle::Posix));
    EXPECT_EQ(posix.debug(), R"(OSComparablePathBuf { original: "/Tmp/a\"b" })");
    EXPECT_TRUE(posix.is_absolute());
    EXPECT_EQ(OSComparablePathBuf::from(posix.original(), PathStyle::Posix), posix);
}

struct Rule {
    OSComparablePathBuf path;
};

}  // namespace
}  // namespace zanthagent::util::path

namespace zanthagent::json {
// The specialisation belongs in the json namespace and must be seen before the first
// from_slice<Rule>, which is why the test namespaces close here and reopen below.
template <>
struct Record<util::path::Rule> {
    static constexpr std::string_view name = "Rule";
    static constexpr auto fields =
        std::make_tuple(required<util::path::read_comparable_path>("path", &util::path::Rule::path));
};
}  // namespace zanthagent::json

namespace zanthagent::util::path {
namespace {

TEST(Path, ReadFromJson) {
    auto text = json::from_slice<Rule>(R"({"path": " /a//b/../c/"})");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->path.original(), normalize_path(" /a//b/../c/"));
    auto empty = json::from_slice<Rule>(R"({"path": ""})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->path.original(), ".");
    auto number = json::from_slice<Rule>(R"({"path": 5})");
    ASSERT_FALSE(number);
    // The column is that of the offending digit: in {"path": 5} the 5 is the tenth character.
    EXPECT_EQ(number.error().to_string(), "invalid type: integer `5`, expected path string at line 1 column 10");
    // An already parsed value has no source text, so the same kind of error carries no line or
    // column.
    auto held = json::from_value<Rule>(nlohmann::json{{"path", nullptr}});
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().to_string(), "invalid type: null, expected path string");
    EXPECT_EQ(json::to_string(*text), R"({"path":")" + normalize_path(" /a//b/../c/") + R"("})");
}

}  // namespace
}  // namespace zanthagent::util::path
