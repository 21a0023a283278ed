// File-system paths that can be compared: lexical normalisation (no file-system access: links are
// not resolved, nothing is made absolute) and a comparable path that, in the Windows style, also
// holds an upper-cased form so that matching ignores letter case.
//
// Both path styles are plain functions of text, so the Windows rules run (and are tested) on every
// platform; the native style is the one of the build.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"

namespace zanthagent::util::path {

enum class PathStyle : std::uint8_t { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle kNativeStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativeStyle = PathStyle::Posix;
#endif

// "." components and repeated or trailing separators are dropped; ".." removes the normal
// component before it, is dropped right after the root, and is kept at the start of a relative
// path, after another "..", or after a bare drive ("C:.."). A path that cancels out is ".".
// POSIX: "/" is the only separator. Windows: "\" and "/" both separate (only "\" after a "\\?\"
// prefix); drive, UNC, device and verbatim prefixes are kept as written; "\" joins the result.
std::string normalize_path(std::string_view path, PathStyle style = kNativeStyle);

// The components of a path: its prefix (Windows), its root ("/" or "\"), then each name, "." and
// ".." as they stand; empty components are left out. Views into `path`.
std::vector<std::string_view> components(std::string_view path, PathStyle style = kNativeStyle);

// Rooted, and on Windows with a prefix as well ("C:\x", "\\server\share\x").
bool is_absolute(std::string_view path, PathStyle style = kNativeStyle);

class OSComparablePathBuf {
public:
    OSComparablePathBuf() : original_(".") {}

    // The normalised text; in the Windows style also the normalisation of the upper-cased text.
    static OSComparablePathBuf from(std::string_view text, PathStyle style = kNativeStyle);
    // The path without any component (not "."; normalising never yields it), where a thing that has
    // no path stands.
    static OSComparablePathBuf empty(PathStyle style = kNativeStyle);

    // The normalised path in the caller's letter case.
    const std::string& original() const { return original_; }
    // Windows style only.
    const std::optional<std::string>& uppercase() const { return uppercase_; }
    // What paths are matched by: the upper-cased form in the Windows style, else the original.
    const std::string& comparison_form() const { return uppercase_ ? *uppercase_ : original_; }
    PathStyle style() const { return style_; }

    std::vector<std::string_view> components() const { return path::components(comparison_form(), style_); }
    bool is_absolute() const { return path::is_absolute(original_, style_); }

    // OSComparablePathBuf { original: "/a/b" } (and `uppercase` in the Windows style).
    std::string debug() const;

    bool operator==(const OSComparablePathBuf& o) const { return comparison_form() == o.comparison_form(); }
    std::strong_ordering operator<=>(const OSComparablePathBuf& o) const {
        return comparison_form() <=> o.comparison_form();
    }

private:
    std::string original_;
    std::optional<std::string> uppercase_;
    PathStyle style_ = kNativeStyle;
};

// JSON member kind: a string turned into a comparable path; any other value fails against
// "path string". Written as the original path.
struct OSComparablePathBufVisitor {
    static constexpr std::string_view expected = "path string";
    template <class R>
    static bool read(R& r, OSComparablePathBuf& out) {
        std::string_view text;
        if (!r.read_str(text, expected)) return false;
        out = OSComparablePathBuf::from(text);
        return true;
    }
    template <class W>
    static void write(W& w, const OSComparablePathBuf& p) {
        w.string(p.original());
    }
};

// Policy documents (held values) and request documents (text) read paths alike.
using read_comparable_path = OSComparablePathBufVisitor;
using read_normalized_path = OSComparablePathBufVisitor;

}  // namespace zanthagent::util::path

namespace zanthagent::json {
template <>
struct Decode<util::path::OSComparablePathBuf> : util::path::OSComparablePathBufVisitor {};
}  // namespace zanthagent::json

template <>
struct std::hash<zanthagent::util::path::OSComparablePathBuf> {
    std::size_t operator()(const zanthagent::util::path::OSComparablePathBuf& p) const noexcept {
        return std::hash<std::string>{}(p.comparison_form());
    }
};
