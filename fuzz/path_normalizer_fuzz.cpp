// Lexical path normalisation in both styles: any text gives a path that normalises to itself, and
// both forms of a comparable path are normal. (Upper-casing comes before normalising, so a letter
// that upper-cases into a drive letter, "\u017f:", may make the two forms differ in shape.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zanthagent::util::path;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (PathStyle style : {PathStyle::Posix, PathStyle::Windows}) {
        auto normal = normalize_path(text, style);
        if (normal.empty() || normalize_path(normal, style) != normal) std::abort();
        (void)components(text, style);
        (void)is_absolute(text, style);
        auto p = OSComparablePathBuf::from(text, style);
        if (p.original() != normal || normalize_path(p.comparison_form(), style) != p.comparison_form()) std::abort();
        if (style == PathStyle::Posix && !(OSComparablePathBuf::from(normal, style) == p)) std::abort();
        (void)p.debug();
    }
    return 0;
}
