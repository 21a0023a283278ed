// The order in which a shell runs the chunks of a text whose here-documents' bodies it expands:
// the commands of a body's substitutions run right before the command the body belongs to.
#pragma once

#include <cstdint>
#include <vector>

#include "cmdparsers/text_chunks.h"

namespace zanthagent::cmdparsers::sh::forms {

// The chunks of a body, [first, last), to run right before the chunk `owner`.
struct BodyMove {
    std::uint32_t owner = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

// Puts the chunks of each expanded body right before the chunk of its command, in one pass.
// The stretches of bodies nest (a body read inside a body's substitution lies inside it), and
// each chunk goes with the innermost stretch that holds it; a stretch's own chunks, in order,
// come before its command's chunk, which may itself be a chunk of another stretch.
// `moves`: innermost first.
void move_bodies(const std::vector<BodyMove>& moves, std::vector<TextChunk>& chunks);

}  // namespace zanthagent::cmdparsers::sh::forms
