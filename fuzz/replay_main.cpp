// Corpus replay driver for fuzz targets built without a fuzzing engine (g++).
//
//   fuzz_<name> [file|directory]...
//
// Every regular file (directories are walked recursively, in sorted order,
// dot-files skipped) is fed once to LLVMFuzzerTestOneInput from a buffer of
// exactly its size, so sanitizers see reads past the end. Arguments starting
// with '-' are libFuzzer flags and are ignored, so one command line serves
// both builds. Exits 0 after "replayed N inputs"; 1 if a path is unusable.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace fs = std::filesystem;

namespace {

bool hidden(const fs::path &p) { return p.filename().string().starts_with('.'); }

bool collect(const fs::path &arg, std::vector<fs::path> &out) {
    std::error_code ec;
    if (fs::is_regular_file(arg, ec)) {
        out.push_back(arg);
        return true;
    }
    if (!fs::is_directory(arg, ec)) {
        std::fprintf(stderr, "replay: not a file or directory: %s\n", arg.c_str());
        return false;
    }
    std::vector<fs::path> found;
    for (auto it = fs::recursive_directory_iterator(arg, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (hidden(it->path())) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) found.push_back(it->path());
    }
    if (ec) {
        std::fprintf(stderr, "replay: cannot read %s: %s\n", arg.c_str(), ec.message().c_str());
        return false;
    }
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

bool replay(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot open %s\n", file.c_str());
        return false;
    }
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Exactly-sized copy: an overread hits the heap redzone, not vector slack.
    std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), data.get());
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> inputs;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') ok = collect(argv[i], inputs) && ok;
    }
    std::size_t count = 0;
    for (const auto &file : inputs) {
        if (!replay(file)) return 1;
        ++count;
    }
    std::printf("replayed %zu inputs\n", count);
    return ok ? 0 : 1;
}
