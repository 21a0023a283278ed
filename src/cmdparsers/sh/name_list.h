// Names met in a text, kept in one buffer as they are met and looked up through an index made when
// first asked: most lines never ask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zanthagent::cmdparsers::sh::expand {

class NameList {
public:
    void add(std::string_view name) {
        bytes_.append(name);
        ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    }

    bool contains(std::string_view name) {
        // The names added since the last lookup join the index; all of them, where the buffer moved.
        if (bytes_.data() != indexed_data_) {
            index_.clear();
            indexed_ = 0;
            indexed_data_ = bytes_.data();
        }
        for (; indexed_ < ends_.size(); ++indexed_) {
            const std::size_t begin = indexed_ == 0 ? 0 : ends_[indexed_ - 1];
            index_.insert(std::string_view(bytes_).substr(begin, ends_[indexed_] - begin));
        }
        return index_.contains(name);
    }

private:
    std::string bytes_;
    std::vector<std::uint32_t> ends_;
    std::unordered_set<std::string_view> index_;
    const char* indexed_data_ = nullptr;
    std::size_t indexed_ = 0;
};

}  // namespace zanthagent::cmdparsers::sh::expand
