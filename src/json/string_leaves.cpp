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

}  // namespace

// What a walk builds, kept between walks: the leaves beyond `count` are spare slots whose strings
// keep their room.
struct StringLeavesScratch::Storage {
    std::vector<StringLeaf> leaves;
    std::size_t count = 0;
    std::string path;
    std::vector<Container> open;
    std::vector<Member> members;
    std::string names;
    std::vector<std::size_t> order_scratch;
    std::vector<StringLeaf> sorted;
};

namespace {

class Walk {
public:
    Walk(std::string_view text, std::optional<std::string_view> root, MemberOrder order,
         StringLeavesScratch::Storage& storage)
        : reader_(text),
          order_(order),
          root_has_path_(root.has_value()),
          path_(storage.path),
          open_(storage.open),
          leaves_(storage.leaves),
          count_(storage.count),
          members_(storage.members),
          names_(storage.names),
          order_scratch_(storage.order_scratch),
          sorted_(storage.sorted) {
        count_ = 0;
        path_.assign(root.value_or(std::string_view{}));
        open_.clear();
        members_.clear();
        names_.clear();
    }

    bool run() {
        if (!value(root_has_path_)) return false;
        while (!open_.empty()) {
            if (!step()) return false;
        }
        return reader_.finish();
    }

private:
    // Reads the value that comes next, whose path is the current path text (or none): a string
    // becomes a leaf, a container is opened, anything else is skipped.
    bool value(bool has_path) {
        switch (reader_.peek()) {
            case Next::String: {
                std::string_view text;
                if (!reader_.read_str(text, {})) return false;
                if (count_ == leaves_.size()) leaves_.emplace_back();
                StringLeaf& leaf = leaves_[count_++];
                if (has_path) {
                    if (!leaf.path) leaf.path.emplace();
                    leaf.path->assign(path_);
                } else {
                    leaf.path.reset();
                }
                leaf.value.assign(text.data(), text.size());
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
                members_.push_back({count_, names_.size(), name.size()});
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
            sorted_.clear();
            sorted_.reserve(count_ - begin);
            for (std::size_t i : order_scratch_) {
                const std::size_t from = members_[i].first_leaf;
                const std::size_t to = i + 1 < members_.size() ? members_[i + 1].first_leaf : count_;
                std::move(leaves_.begin() + static_cast<std::ptrdiff_t>(from),
                          leaves_.begin() + static_cast<std::ptrdiff_t>(to), std::back_inserter(sorted_));
            }
            std::move(sorted_.begin(), sorted_.end(), leaves_.begin() + static_cast<std::ptrdiff_t>(begin));
        }
        names_.resize(members_[first].name_at);
        members_.resize(first);
        return true;
    }

    TextReader reader_;
    MemberOrder order_;
    bool root_has_path_;
    std::string& path_;
    std::vector<Container>& open_;
    std::vector<StringLeaf>& leaves_;
    std::size_t& count_;
    std::vector<Member>& members_;
    std::string& names_;
    std::vector<std::size_t>& order_scratch_;
    std::vector<StringLeaf>& sorted_;
};

}  // namespace

StringLeavesScratch::StringLeavesScratch() : storage_(std::make_unique<Storage>()) {}
StringLeavesScratch::~StringLeavesScratch() = default;

std::span<const StringLeaf> StringLeavesScratch::leaves() const {
    return std::span<const StringLeaf>(storage_->leaves).first(storage_->count);
}

void StringLeavesScratch::trim(std::size_t max_leaves) {
    if (max_leaves == 0 || storage_->leaves.size() > max_leaves) storage_ = std::make_unique<Storage>();
}

bool string_leaves_into(std::string_view text, std::optional<std::string_view> root, MemberOrder order,
                        StringLeavesScratch& scratch) {
    if (Walk(text, root, order, *scratch.storage_).run()) return true;
    scratch.storage_->count = 0;
    return false;
}

std::optional<std::vector<StringLeaf>> string_leaves(std::string_view text, std::optional<std::string_view> root,
                                                     MemberOrder order) {
    StringLeavesScratch scratch;
    if (!string_leaves_into(text, root, order, scratch)) return std::nullopt;
    auto& leaves = scratch.storage_->leaves;
    leaves.resize(scratch.storage_->count);
    return std::move(leaves);
}

}  // namespace zanthagent::json
