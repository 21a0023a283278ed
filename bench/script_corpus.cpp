/*
 * Loads the shell texts the reader benchmarks measure, one JSON object per line, and sorts them by
 * length. The Record specialization tells json::from_slice which keys fill which members of
 * ScriptText, and read_script_corpus relies on it for each line. The path comes from
 * script_corpus_path.
 */
#include "script_corpus.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <tuple>
#include <utility>

#include "json/read.h"

namespace zanthagent::json {
template <>
struct Record<bench::ScriptText> {
    static constexpr std::string_view name = "ScriptText";
    static constexpr auto fields = std::make_tuple(
        required("repo", &bench::ScriptText::repo), required("path", &bench::ScriptText::path),
        required("line", &bench::ScriptText::line), required("kind", &bench::ScriptText::kind),
        required("text", &bench::ScriptText::text));
};
}  // namespace zanthagent::json

namespace zanthagent::bench {

std::string ScriptText::where() const {
    std::string out = repo + "/" + path;
    if (line != 0) out.append(":").append(std::to_string(line));
    return out;
}

// The result indexes kSizeClassNames: 199 bytes give 0, 200 and 2048 give 1, 2049 gives 2.
std::size_t size_class(std::size_t bytes) { return bytes < 200 ? 0 : bytes <= 2048 ? 1 : 2; }

std::string script_corpus_path() {
    // A variable that is set but empty counts as unset.
    if (const char* path = std::getenv("ZANTH_SCRIPT_CORPUS"); path != nullptr && *path != '\0') return path;
    return ZANTH_SCRIPT_CORPUS;
}

std::vector<ScriptText> read_script_corpus(const std::string& path) {
    std::vector<ScriptText> texts;
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "script corpus %s not found (ZANTH_SCRIPT_CORPUS names another): nothing to measure\n",
                     path.c_str());
        return texts;
    }
    std::string line;
    // Blank lines are skipped but still counted, so the number in an error message matches the
    // file.
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        if (line.empty()) continue;
        auto text = json::from_slice<ScriptText>(line);
        if (!text) {
            std::fprintf(stderr, "%s:%zu: %s\n", path.c_str(), number, text.error().to_string().c_str());
            std::exit(2);
        }
        texts.push_back(std::move(*text));
    }
    return texts;
}

}  // namespace zanthagent::bench
