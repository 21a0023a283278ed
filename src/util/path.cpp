/*
 * Splits path text into typed components and rebuilds or compares paths from them, without
 * touching the file system. One parser serves normalisation, the component list and the
 * absoluteness test, so they agree on what counts as a prefix, root or name. On Windows the prefix
 * is measured first, because it decides which characters separate the rest. A comparable path is
 * built by normalising the text and, in the Windows style, normalising its upper-cased form as
 * well.
 */
#include "util/path.h"

#include "json/error.h"
#include "util/str.h"

namespace zanthagent::util::path {

namespace {

enum class Kind : std::uint8_t { Prefix, Root, CurDir, ParentDir, Normal };

// The text views the caller's path, except for a root, which views one of the constants below. It
// stays valid only while that path does.
struct Component {
    Kind kind;
    std::string_view text;
};

constexpr std::string_view kPosixRoot = "/";
constexpr std::string_view kWindowsRoot = "\\";

bool is_any_sep(char c) { return c == '/' || c == '\\'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A length of 0 means there is no prefix. implies_root marks non-verbatim shares and devices,
// which count as rooted even with nothing after them.
struct Prefix {
    std::size_t length = 0;
    bool verbatim = false;
    bool implies_root = false;
};

// Length of the text up to the next separator.
template <class IsSep>
std::size_t name_length(std::string_view s, IsSep is_sep) {
    std::size_t n = 0;
    while (n < s.size() && !is_sep(s[n])) ++n;
    return n;
}

// Windows prefixes: "C:", "\\server\share", "\\.\device", "\\?\UNC\server\share", "\\?\C:" and
// "\\?\name". Verbatim ("\\?\") prefixes are recognised with backslashes only.
Prefix windows_prefix(std::string_view p) {
    Prefix out;
    if (p.size() >= 2 && is_any_sep(p[0]) && is_any_sep(p[1])) {
        auto backslash = [](char c) { return c == '\\'; };
        if (p.starts_with("\\\\?\\")) {
            out.verbatim = true;
            std::string_view rest = p.substr(4);
            if (rest.starts_with("UNC\\")) {
                std::string_view after = rest.substr(4);
                std::size_t server = name_length(after, backslash);
                std::size_t len = 8 + server;
                if (server < after.size()) len += 1 + name_length(after.substr(server + 1), backslash);
                out.length = len;
            } else if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':' &&
                       (rest.size() == 2 || rest[2] == '\\')) {
                out.length = 6;
            } else {
                out.length = 4 + name_length(rest, backslash);
            }
            return out;
        }
        std::string_view rest = p.substr(2);
        if (rest.size() >= 2 && rest[0] == '.' && is_any_sep(rest[1])) {
            out.length = 4 + name_length(rest.substr(2), is_any_sep);
            out.implies_root = true;
            return out;
        }
        std::size_t server = name_length(rest, is_any_sep);
        // Without both a server and a share there is no prefix, so \\server parses as a root
        // followed by the name "server".
        if (server == 0 || server == rest.size()) return out;
        std::size_t share = name_length(rest.substr(server + 1), is_any_sep);
        if (share == 0) return out;
        out.length = 2 + server + 1 + share;
        out.implies_root = true;
        return out;
    }
    // A drive alone does not imply a root: C:x stays relative to the drive, while C:\x gets its
    // root from the separator.
    if (p.size() >= 2 && is_ascii_letter(p[0]) && p[1] == ':') out.length = 2;
    return out;
}

std::vector<Component> parse(std::string_view p, PathStyle style) {
    std::vector<Component> out;
    bool verbatim = false;
    std::string_view root = kPosixRoot;
    if (style == PathStyle::Windows) {
        root = kWindowsRoot;
        Prefix prefix = windows_prefix(p);
        verbatim = prefix.verbatim;
        if (prefix.length > 0) {
            out.push_back({Kind::Prefix, p.substr(0, prefix.length)});
            p.remove_prefix(prefix.length);
            if (prefix.implies_root && (p.empty() || !is_any_sep(p.front()))) out.push_back({Kind::Root, root});
        }
    }
    auto is_sep = [&](char c) {
        if (style == PathStyle::Posix || verbatim) return c == root.front();
        return is_any_sep(c);
    };
    // The separator is not consumed here; the loop reads it as an empty name and skips it, as it
    // does with repeated ones.
    if (!p.empty() && is_sep(p.front())) out.push_back({Kind::Root, root});
    while (!p.empty()) {
        std::size_t n = name_length(p, is_sep);
        std::string_view name = p.substr(0, n);
        p.remove_prefix(n < p.size() ? n + 1 : n);
        if (name.empty()) continue;
        Kind kind = name == "." ? Kind::CurDir : name == ".." ? Kind::ParentDir : Kind::Normal;
        out.push_back({kind, name});
    }
    return out;
}

}  // namespace

std::string normalize_path(std::string_view path, PathStyle style) {
    std::vector<Component> kept;
    for (const Component& c : parse(path, style)) {
        switch (c.kind) {
            case Kind::CurDir: break;
            // ".." is kept when nothing precedes it, or when a prefix or another ".." does. In
            // a/../../b the first one removes a, the second finds nothing and stays, giving ../b.
            case Kind::ParentDir:
                if (!kept.empty() && kept.back().kind == Kind::Root) break;
                if (!kept.empty() && kept.back().kind == Kind::Normal) {
                    kept.pop_back();
                    break;
                }
                kept.push_back(c);
                break;
            default: kept.push_back(c);
        }
    }
    if (kept.empty()) return ".";
    const char sep = style == PathStyle::Windows ? '\\' : '/';
    std::string out;
    out.reserve(path.size() + 2);
    // A name such as "C:" that comes first only after ".." cancelled what stood before it stays a
    // name: written first it would read as a drive ("x\..\C:\y" is not "C:\y").
    if (style == PathStyle::Windows && kept[0].kind == Kind::Normal && windows_prefix(kept[0].text).length > 0) {
        out += ".\\";
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // No separator after the root (it is one) nor after a prefix ("C:..", "C:\").
        if (i > 0 && kept[i - 1].kind != Kind::Root && kept[i - 1].kind != Kind::Prefix) out += sep;
        out += kept[i].text;
    }
    return out;
}

std::vector<std::string_view> components(std::string_view path, PathStyle style) {
    std::vector<std::string_view> out;
    auto parsed = parse(path, style);
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        // A "." counts only as the whole start of a relative path.
        if (parsed[i].kind == Kind::CurDir && i > 0) continue;
        out.push_back(parsed[i].text);
    }
    return out;
}

bool is_absolute(std::string_view path, PathStyle style) {
    auto parsed = parse(path, style);
    if (style == PathStyle::Posix) return !parsed.empty() && parsed[0].kind == Kind::Root;
    return parsed.size() >= 2 && parsed[0].kind == Kind::Prefix && parsed[1].kind == Kind::Root;
}

OSComparablePathBuf OSComparablePathBuf::from(std::string_view text, PathStyle style) {
    OSComparablePathBuf p;
    p.style_ = style;
    p.original_ = normalize_path(text, style);
    // The upper-cased text goes through the parser itself rather than being derived from
    // original_. For c:/Dir/../a the two forms are c:\a and C:\A.
    if (style == PathStyle::Windows) p.uppercase_ = normalize_path(str::to_upper_unicode(text), style);
    return p;
}

OSComparablePathBuf OSComparablePathBuf::empty(PathStyle style) {
    OSComparablePathBuf p;
    p.style_ = style;
    p.original_.clear();
    // An engaged empty string keeps comparison_form() on the upper-cased member, as for Windows
    // paths made by from().
    if (style == PathStyle::Windows) p.uppercase_.emplace();
    return p;
}

std::string OSComparablePathBuf::debug() const {
    std::string out = "OSComparablePathBuf { original: ";
    json::append_debug_quoted(out, original_);
    if (uppercase_) {
        out += ", uppercase: ";
        json::append_debug_quoted(out, *uppercase_);
    }
    out += " }";
    return out;
}

}  // namespace zanthagent::util::path
