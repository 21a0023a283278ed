// Arbitrary patterns against arbitrary texts: "pattern\ntext". Compiling never crashes, every
// query ends within the retry limit, and the answers agree with each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "regex/regex.h"
#include "util/str.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zanthagent::regex::Regex;
    if (size > 65536) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    const std::string_view pattern = input.substr(0, split);
    const std::string_view text = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    if (auto r = Regex::new_(pattern)) {
        auto span = r->find(text);
        if (span && (span->first > span->second || span->second > text.size())) std::abort();
        // A whole-value match at 0 is also the leftmost match.
        if (r->is_match(text) && span != std::make_pair(std::size_t{0}, text.size())) std::abort();
        (void)r->replace_all(text, "-");
    }
    if (zanthagent::util::str::is_valid_utf8(text)) {
        auto literal = Regex::new_(zanthagent::regex::escape(text));
        if (!literal || !literal->is_match(text)) std::abort();
    }
    return 0;
}
