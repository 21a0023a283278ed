// Debug text of policy sets for the logs, single-line or pretty (one field, element or entry per
// line, four spaces per level, each followed by a comma).
//
//   PoliciesDataUntyped { last_id: Some(5), patches: Some(Object({"a": Number(1)})), ... }
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanthagent::policies {

class DebugWriter {
public:
    // `level`: nesting level the text starts at (pretty form only).
    DebugWriter(std::string& out, bool pretty, std::size_t level = 0) : out_(out), pretty_(pretty), base_(level) {}

    // Opens a container: "Name {" (padded: a blank inside the braces on one line), "Some(", "[", "{".
    void open(std::string_view opener, bool padded = false);
    // Starts the next field, element or entry of the open container.
    void entry();
    void close(std::string_view closer);
    void text(std::string_view s) { out_ += s; }

    // "name: " inside a struct.
    void field(std::string_view name) {
        entry();
        out_ += name;
        out_ += ": ";
    }

    // Null, Bool(true), Number(5), String("a"), Array([...]), Object({"k": ...}).
    void value(const nlohmann::json& v);

private:
    struct Frame {
        bool padded = false;
        bool empty = true;
    };
    void newline(std::size_t level);

    std::string& out_;
    bool pretty_;
    std::size_t base_;
    std::vector<Frame> frames_;
};

}  // namespace zanthagent::policies
