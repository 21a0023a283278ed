#include "json/string_leaves.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <numeric>

#include "json/text_reader.h"

namespace zanthagent::json {

namespace {

// One open array or object. The path of the container is the first `path_length` bytes of the
// walk's path text.
struct Container {
    bool object = false;
    bool has_path = false;
    std::size_t path_length = 0;
    TextReader::SeqCursor elements;
    TextReader::MapCursor members;
    // ByName: this object's members start here in the member list.
    std::size_t first_member = 0;
};

// A member of an open object, for putting its leaves in name order when the object closes.
struct Member {
    std::size_t first_leaf = 0;
    // The name, in the walk's name text.
    std::size_t name_at = 0;
    std::size_t name_length = 0;
};

class Walk {
public:
    Walk(std::string_view text, std::optional<std::string_view> root, MemberOrder order)
        : reader_(text), order_(order), root_has_path_(root.has_value()), path_(root.value_or(std::string_view{})) {}

    std::optional<std::vector<StringLeaf>> run() {
        if (!value(root_has_path_)) return std::nullopt;
        while (!open_.empty()) {
            if (!step()) return std::nullopt;
        }
        if (!reader_.finish()) return std::nullopt;
        return std::move(leaves_);
    }

private:
    // Reads the value that comes next, whose path is the current path text (or none): a string
    // becomes a leaf, a container is opened, anything else is skipped.
    bool value(bool has_path) {
        switch (reader_.peek()) {
            case Next::String: {
                std::string_view text;
                if (!reader_.read_str(text, {})) return false;
                StringLeaf leaf;
                if (has_path) leaf.path.emplace(path_);
                leaf.value.assign(text.data(), text.size());
                leaves_.push_back(std::move(leaf));
                return true;
            }
            case Next::Array: {
                Container c;
                if (!reader_.begin_seq(c.elements, {})) return false;
                c.has_path = has_path;
                c.path_length = path_.size();
                open_.push_back(c);
                return true;
            }
            case Next::Object: {
                Container c;
                if (!reader_.begin_map(c.members, {})) return false;
                c.object = true;
                c.has_path = has_path;
                c.path_length = path_.size();
                c.first_member = members_.size();
                open_.push_back(c);
                return true;
            }
            default:
                return reader_.skip_value();
        }
    }

    // The next element or member of the innermost open container, or its end.
    bool step() {
        Container& c = open_.back();
        path_.resize(c.path_length);
        bool has = false;
        if (c.object) {
            std::string_view name;
            if (!reader_.map_next_key(c.members, has, name)) return false;
            if (!has) return close_object();
            if (order_ == MemberOrder::ByName) {
                members_.push_back({leaves_.size(), names_.size(), name.size()});
                names_.append(name);
            }
            if (c.has_path) path_ += '.';
            path_.append(name);
        } else {
            if (!reader_.seq_next(c.elements, has)) return false;
            if (!has) {
                open_.pop_back();
                return true;
            }
            if (c.has_path) path_ += '.';
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, c.elements.index - 1).ptr;
            path_.append(digits, end);
        }
        return value(true);
    }

    // ByName: the leaves of the object's members, each member's leaves together, are put in the
    // order of the member names (a stable order, so a repeated name keeps document order).
    bool close_object() {
        const std::size_t first = open_.back().first_member;
        open_.pop_back();
        if (order_ != MemberOrder::ByName || first == members_.size()) return true;
        const auto name = [&](const Member& m) { return std::string_view(names_).substr(m.name_at, m.name_length); };
        const std::size_t count = members_.size() - first;
        order_scratch_.resize(count);
        std::iota(order_scratch_.begin(), order_scratch_.end(), first);
        const auto by_name = [&](std::size_t a, std::size_t b) { return name(members_[a]) < name(members_[b]); };
        if (!std::is_sorted(order_scratch_.begin(), order_scratch_.end(), by_name)) {
            std::stable_sort(order_scratch_.begin(), order_scratch_.end(), by_name);
            const std::size_t begin = members_[first].first_leaf;
            std::vector<StringLeaf> sorted;
            sorted.reserve(leaves_.size() - begin);
            for (std::size_t i : order_scratch_) {
                const std::size_t from = members_[i].first_leaf;
                const std::size_t to = i + 1 < members_.size() ? members_[i + 1].first_leaf : leaves_.size();
                std::move(leaves_.begin() + static_cast<std::ptrdiff_t>(from),
                          leaves_.begin() + static_cast<std::ptrdiff_t>(to), std::back_inserter(sorted));
            }
            std::move(sorted.begin(), sorted.end(), leaves_.begin() + static_cast<std::ptrdiff_t>(begin));
        }
        names_.resize(members_[first].name_at);
        members_.resize(first);
        return true;
    }

    TextReader reader_;
    MemberOrder order_;
    bool root_has_path_;
    std::string path_;
    std::vector<Container> open_;
    std::vector<StringLeaf> leaves_;
    std::vector<Member> members_;
    std::string names_;
    std::vector<std::size_t> order_scratch_;
};

}  // namespace

std::optional<std::vector<StringLeaf>> string_leaves(std::string_view text, std::optional<std::string_view> root,
                                                     MemberOrder order) {
    return Walk(text, root, order).run();
}

}  // namespace zanthagent::json
