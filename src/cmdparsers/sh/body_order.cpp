#include "cmdparsers/sh/body_order.h"

namespace zanthagent::cmdparsers::sh::forms {

void move_bodies(const std::vector<BodyMove>& moves, std::vector<TextChunk>& chunks) {
    constexpr std::uint32_t kNone = UINT32_MAX;
    const auto n = static_cast<std::uint32_t>(chunks.size());
    const auto count = static_cast<std::uint32_t>(moves.size());
    std::vector<std::uint32_t> claim(n, kNone);
    std::vector<std::uint32_t> done;  // stretches not yet found inside another, by their start
    for (std::uint32_t m = 0; m < count; ++m) {
        const BodyMove& move = moves[m];
        std::uint32_t x = move.last;
        while (!done.empty() && moves[done.back()].first >= move.first) {
            const BodyMove& inner = moves[done.back()];
            for (std::uint32_t y = inner.last; y < x; ++y) claim[y] = m;
            x = inner.first;
            done.pop_back();
        }
        for (std::uint32_t y = move.first; y < x; ++y) claim[y] = m;
        done.push_back(m);
    }
    // The stretches of each command's chunk, in the order the bodies were read.
    std::vector<std::uint32_t> head(n, kNone);
    std::vector<std::uint32_t> next(count, kNone);
    for (std::uint32_t m = count; m-- > 0;) {
        next[m] = head[moves[m].owner];
        head[moves[m].owner] = m;
    }
    struct Step {
        std::uint32_t chunk;
        std::uint32_t move;  // the stretch being given out before it
        std::uint32_t at;    // the next chunk of that stretch
    };
    std::vector<Step> steps;
    const auto enter = [&](std::uint32_t chunk) {
        const auto move = head[chunk];
        steps.push_back({chunk, move, move == kNone ? 0 : moves[move].first});
    };
    std::vector<TextChunk> ordered;
    ordered.reserve(n);
    for (std::uint32_t x = 0; x < n; ++x) {
        if (claim[x] != kNone) continue;
        enter(x);
        while (!steps.empty()) {
            Step& step = steps.back();
            if (step.move == kNone) {
                ordered.push_back(chunks[step.chunk]);
                steps.pop_back();
            } else if (step.at >= moves[step.move].last) {
                step.move = next[step.move];
                if (step.move != kNone) step.at = moves[step.move].first;
            } else if (const auto y = step.at; claim[y] == step.move) {
                ++step.at;
                enter(y);
            } else {
                // The first chunk of a stretch inside: all of it goes elsewhere.
                step.at = moves[claim[y]].last;
            }
        }
    }
    chunks = std::move(ordered);
}

}  // namespace zanthagent::cmdparsers::sh::forms
