// A shell text cut into the chunks that the command grammar reads, for shells with compound forms
// (groups, subshells, conditionals, loops, substitutions, here-documents): each chunk a stretch of
// plain commands, in the order a shell starts them, with the substitutions it holds, which are
// read on their own and skipped whole when the chunk is read.
#pragma once

#include <cstdint>
#include <vector>

namespace zanthagent::cmdparsers {

// A stretch of a text, end exclusive.
struct TextSpan {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

// The substitutions of a chunk as the grammar meets them: offsets counted from `shift` bytes
// before the text being read, sorted.
struct ChunkParts {
    const TextSpan* spans = nullptr;
    std::uint32_t count = 0;
    std::uint32_t shift = 0;
};

struct TextChunk {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    // Its substitutions: entries [first_part, first_part + part_count) of the reading's parts.
    std::uint32_t first_part = 0;
    std::uint32_t part_count = 0;
    // A text of its own (a backquoted command) that is read from its start, forms and all, after
    // its escapes are removed.
    bool own_text = false;
    // An own text that means what it says, escapes and all (a here-document whose word is quoted).
    bool literal = false;
    // The name of the function whose body it lies in (the innermost; empty when none), where
    // positional parameters are the function's arguments.
    TextSpan function;
};

struct TextChunks {
    std::vector<TextChunk> chunks;
    std::vector<TextSpan> parts;
    void clear() {
        chunks.clear();
        parts.clear();
    }
};

}  // namespace zanthagent::cmdparsers
