// Strict JSON reader: untyped parse, typed record reads from text and from the held value, and the
// writers' round trip. Any input must end in a value or one error, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/read.h"
#include "json/untyped.h"

namespace {
enum class Mode { Read, Write };
struct Inner {
    std::string name;
    std::optional<std::uint32_t> n;
};
struct Doc {
    std::string a;
    std::optional<std::string> b;
    bool c = false;
    std::uint16_t d = 0;
    std::uint64_t e = 0;
    std::vector<Inner> f;
    std::map<std::string, std::vector<std::string>> g;
    Mode h = Mode::Read;
    nlohmann::json i;
};
}  // namespace

namespace zanthagent::json {
template <>
struct Record<Inner> {
    static constexpr std::string_view name = "Inner";
    static constexpr auto fields = std::make_tuple(required("name", &Inner::name), optional("n", &Inner::n));
};
template <>
struct Enum<Mode> {
    static constexpr std::array variants = {Variant<Mode>{"Read", Mode::Read}, Variant<Mode>{"Write", Mode::Write}};
};
template <>
struct Record<Doc> {
    static constexpr std::string_view name = "Doc";
    static constexpr auto fields = std::make_tuple(
        required("a", &Doc::a), optional("b", &Doc::b), defaulted("c", &Doc::c), defaulted("d", &Doc::d),
        defaulted<Usize>("e", &Doc::e), defaulted("f", &Doc::f), defaulted("g", &Doc::g), defaulted("h", &Doc::h),
        defaulted("i", &Doc::i));
};
}  // namespace zanthagent::json

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zanthagent;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    auto typed = json::from_slice<Doc>(text);
    if (typed) {
        // What was read writes back to text that reads to the same document.
        auto again = json::from_slice<Doc>(json::to_string(*typed));
        if (!again || again->a != typed->a || again->f.size() != typed->f.size()) std::abort();
    } else if (typed.error().message().empty()) {
        std::abort();
    }

    auto value = json::parse(text);
    if (!value) return 0;
    (void)json::from_value<Doc>(*value);
    auto compact = json::compact(*value);
    auto reparsed = json::parse(compact);
    if (!reparsed || json::compact(*reparsed) != compact) std::abort();
    auto pretty = json::parse(json::pretty(*value));
    if (!pretty || json::compact(*pretty) != compact) std::abort();
    nlohmann::json merged = *value;
    json::merge_patch(merged, *value);
    return 0;
}
