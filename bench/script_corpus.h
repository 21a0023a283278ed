// Real shell texts (Dockerfile RUN lines and whole scripts from public container images), read at
// run time from a JSON-lines file kept outside the project, for the command-line reader's
// benchmarks. Each line of the file is an object with `repo`, `path`, `line`, `kind` and `text`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zanthagent::bench {

struct ScriptText {
    std::string repo;
    std::string path;
    std::uint32_t line = 0;  // of a RUN instruction in its file; 0 for a whole script
    std::string kind;  // "run" (a RUN instruction) or "sh" (a whole script)
    std::string text;

    // "repo/path:line" (":line" left out for a whole script), for tables.
    std::string where() const;
};

// Texts under 200 bytes, from 200 bytes to 2 KiB, over 2 KiB.
inline constexpr std::size_t kSizeClasses = 3;
inline constexpr std::array<std::string_view, kSizeClasses> kSizeClassNames = {"< 200 B", "200 B-2 KiB", "> 2 KiB"};
std::size_t size_class(std::size_t bytes);

// The file named by the environment variable ZANTH_SCRIPT_CORPUS, else the one the build found.
std::string script_corpus_path();

// Every text of the file, in its order. A missing file gives none and says so on stderr; a line
// that is not such an object stops the program with its line number.
std::vector<ScriptText> read_script_corpus(const std::string& path);

}  // namespace zanthagent::bench
