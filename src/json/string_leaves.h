// Every string of a JSON text with the path that leads to it: how request content that carries
// JSON (a parameter value, a request body) is inspected.
//
// The untyped value keeps only the last value of a member name repeated within one object; a
// backend that keeps the first would then receive a value nobody looked at. Here every member is
// kept, so every value of a repeated name is a leaf of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zanthagent::json {

struct StringLeaf {
    // Absent only for a string that is the whole text, read without a root path.
    std::optional<std::string> path;
    std::string value;

    bool operator==(const StringLeaf&) const = default;
};

enum class MemberOrder : std::uint8_t {
    // Members in the order they are written.
    Document,
    // The members of each object in ascending byte order of their names; the members of one
    // repeated name in the order they are written.
    ByName,
};

// The string leaves of one JSON text, depth first, array elements in index order and object
// members in `order`. The whole text has the path `root` (or none); a member's path is its
// object's path, a full stop and the member name, an element's its array's path, a full stop and
// the decimal index from 0, without the full stop when the container has no path. Numbers,
// booleans and null give no leaf. Absent when the text is not exactly one JSON value or nests
// deeper than the document reader allows; nothing recurses per level.
std::optional<std::vector<StringLeaf>> string_leaves(std::string_view text, std::optional<std::string_view> root,
                                                     MemberOrder order);

// The storage of string_leaves_into, kept by a caller between texts: walking a text no larger
// than earlier ones allocates nothing.
class StringLeavesScratch {
public:
    StringLeavesScratch();
    ~StringLeavesScratch();
    StringLeavesScratch(const StringLeavesScratch&) = delete;
    StringLeavesScratch& operator=(const StringLeavesScratch&) = delete;

    // The leaves of the last walk; valid until the next one.
    std::span<const StringLeaf> leaves() const;
    // Gives back the storage when it holds more than `max_leaves` leaves (always with 0).
    void trim(std::size_t max_leaves);

    struct Storage;

private:
    friend bool string_leaves_into(std::string_view, std::optional<std::string_view>, MemberOrder,
                                   StringLeavesScratch&);
    friend std::optional<std::vector<StringLeaf>> string_leaves(std::string_view, std::optional<std::string_view>,
                                                                MemberOrder);
    std::unique_ptr<Storage> storage_;
};

// string_leaves into reused storage; false when string_leaves gives nothing.
bool string_leaves_into(std::string_view text, std::optional<std::string_view> root, MemberOrder order,
                        StringLeavesScratch& scratch);

}  // namespace zanthagent::json
