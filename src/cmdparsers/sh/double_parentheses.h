// "((" as bash reads it: it reads the text after "((" up to the ")" that pairs with the second
// "(", and "((" opens arithmetic (an arithmetic command where a command begins, an arithmetic
// expansion after "$") only where another ")" follows that one at once. Anywhere else "((" is two
// parentheses: a subshell inside another ("((rm x)|ls)", "((rm x) )"), or after "$" a command
// substitution whose command is a subshell. Quotes and escapes hide the parentheses they hold.
// Reading the text after one "((" tells of every "((" met on the way, which is remembered, so that
// each byte of a text is read here once however the pairs nest.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace zanthagent::cmdparsers::sh::forms {

class DoubleParentheses {
public:
    explicit DoubleParentheses(std::string_view text) : text_(text) {}

    // Whether the "((" whose first "(" is at `at` opens arithmetic. Asked of positions that only
    // grow. A "((" that a reading before passed over without telling (one that reading took for
    // quoted text) is taken for two parentheses: what they hold is read as commands.
    bool arithmetic(std::uint32_t at);
    // Where the ")" that pairs with the second "(" of the "((" at `at` stands (the text's end when
    // none does), once arithmetic(at) was asked. Where "((" is no arithmetic, bash reads the text
    // to it again as commands, whose here-documents take their bodies from the lines after it.
    std::uint32_t close_of(std::uint32_t at) const {
        return next_ < told_.size() && told_[next_].at == at ? told_[next_].close : at;
    }

    // The bytes read so far.
    std::uint64_t read_bytes() const { return read_bytes_; }

private:
    // Reads from the "((" at `at` to where its pair closes (or the end of the text), telling of it
    // and of each "((" inside.
    void read(std::uint32_t at);

    std::string_view text_;
    std::uint32_t read_to_ = 0;  // the text before was read
    std::uint64_t read_bytes_ = 0;
    // The "((" told of so far, by position (ascending), each with whether it opens arithmetic;
    // those before `next_` were asked of already.
    struct Told {
        std::uint32_t at;
        bool arithmetic;
        std::uint32_t close;
        bool operator<(const Told& other) const { return at < other.at; }
    };
    std::vector<Told> told_;
    std::size_t next_ = 0;
    std::vector<std::uint32_t> open_;  // the parentheses open while reading
};

}  // namespace zanthagent::cmdparsers::sh::forms
