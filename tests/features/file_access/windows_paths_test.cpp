// Windows paths, judged on any platform: rule locations and file paths in the Windows style are
// compared by their upper-cased form, with drive, UNC and verbatim prefixes.
#include <gtest/gtest.h>

#include "file_access_fixture.h"

namespace zanthagent::features::file_access {
namespace {

using testing::InspectorUnderTest;
using testing::outcomes;
using util::path::OSComparablePathBuf;
using util::path::PathStyle;

constexpr auto Read = FileAccessModeInternal::Read;
constexpr auto Write = FileAccessModeInternal::Write;

OSComparablePathBuf win(std::string_view text) { return OSComparablePathBuf::from(text, PathStyle::Windows); }

policies::file_access::FileAccessRule rule(std::string action, std::string id, std::string_view os_path) {
    return {std::move(action), std::move(id), win(os_path), std::nullopt};
}

// Only the path and the mode are set; everything else keeps its default, so no allow-list or
// request predicate plays a part.
FileAccessRequest open_of(std::string_view path, FileOpenMode mode) {
    FileAccessRequest request;
    request.file_path = win(path);
    request.mode = mode;
    return request;
}

policies::file_access::FileAccessPolicy windows_policy() {
    // The data member is optional and is filled here with an empty value, because the next lines
    // write through it.
    policies::file_access::FileAccessPolicy p{"lfi", 1, true, policies::file_access::FileAccessPolicyData{}};
    p.data->read_rules = {rule("block", "data", "C:\\Data"), rule("report", "share", "\\\\Server\\Share\\Docs"),
                          rule("block", "straße", "D:\\Straße"), rule("report", "verbatim", "\\\\?\\E:\\Logs")};
    // Written in lower case with forward slashes and a trailing separator, unlike the rules above,
    // so that locations have to be normalised as well as file paths.
    p.data->write_rules = {rule("block", "w-data", "c:/data/out/")};
    return p;
}

TEST(FileAccessInspectorWindows, MatchingIgnoresLetterCase) {
    // Upper-casing turns ß into SS, so D:\Straße and d:\STRASSE compare as equal. The verbatim
    // prefix is part of the location: the rule on \\?\E:\Logs covers \\?\e:\logs but not plain
    // E:\Logs. Components are compared whole, so C:\Data does not reach C:\Database. For
    // C:\data\OUT\f the read tree only knows C:\Data while the write tree has the deeper location,
    // hence two different rules for one open.
    const struct {
        const char* path;
        FileOpenMode mode;
        std::vector<FileAccessApplyResults> expected;
    } cases[] = {
        {"c:\\data\\report.txt", FileOpenMode::Read, {{"data", FileAccessAction::Block, Read}}},
        {"C:/DATA/sub/../report.txt", FileOpenMode::Read, {{"data", FileAccessAction::Block, Read}}},
        {"C:\\Database\\x", FileOpenMode::Read, {{"", FileAccessAction::Ignore, Read}}},
        {"D:\\Data\\x", FileOpenMode::Read, {{"", FileAccessAction::Ignore, Read}}},
        {"\\\\server\\share\\docs\\a.doc", FileOpenMode::Read, {{"share", FileAccessAction::Report, Read}}},
        {"d:\\STRASSE\\x", FileOpenMode::Read, {{"straße", FileAccessAction::Block, Read}}},
        {"\\\\?\\e:\\logs\\app.log", FileOpenMode::Read, {{"verbatim", FileAccessAction::Report, Read}}},
        {"E:\\Logs\\app.log", FileOpenMode::Read, {{"", FileAccessAction::Ignore, Read}}},
        {"C:\\data\\OUT\\f", FileOpenMode::ReadWrite,
         {{"data", FileAccessAction::Block, Read}, {"w-data", FileAccessAction::Block, Write}}},
        // Without a drive or share and a root a path is not absolute.
        {"\\Data\\x", FileOpenMode::Read, {}},
        {"C:Data\\x", FileOpenMode::Read, {}},
        {"Data\\x", FileOpenMode::Read, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        InspectorUnderTest t(windows_policy());
        EXPECT_EQ(outcomes(t.inspector->apply(open_of(c.path, c.mode))), c.expected);
    }
}

TEST(FileAccessInspectorWindows, EventsKeepThePathAsGiven) {
    InspectorUnderTest t(windows_policy());
    const FileAccessRequest request = open_of("c:\\data\\.\\report.txt", FileOpenMode::Read);
    const auto results = t.inspector->apply(request);
    ASSERT_EQ(results.size(), 1u);
    auto event = results[0].to_event(request);
    // Upper-casing serves comparison only: the event keeps the letters as given, and just the "."
    // component is gone.
    EXPECT_EQ(event->file_path.native(), "c:\\data\\report.txt");
    EXPECT_TRUE(event->blocked);
    EXPECT_EQ(t.discovered(), (std::vector<std::string>{"Read c:\\data\\report.txt"}));
}

}  // namespace
}  // namespace zanthagent::features::file_access
