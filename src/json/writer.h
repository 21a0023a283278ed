// JSON writer for answer and event documents: members in the order they are written, strings
// escaped as JSON requires (non-ASCII text is written as is). Compact (no blanks) by default; the
// indented style puts every member and element on its own line, two spaces per level, ": " after
// keys, "{}" and "[]" for empty containers and no final line break.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zanthagent::json {

class Writer {
public:
    enum class Style : std::uint8_t { Compact, Indented };

    explicit Writer(std::string& out, Style style = Style::Compact) : out_(out), indented_(style == Style::Indented) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view k) {
        separate();
        append_quoted(out_, k);
        out_ += indented_ ? ": " : ":";
        after_key_ = true;
    }
    void string(std::string_view v) {
        separate();
        append_quoted(out_, v);
        need_comma_ = true;
    }
    void boolean(bool v) { raw(v ? "true" : "false"); }
    void null() { raw("null"); }
    void uint(std::uint64_t v);
    void integer(std::int64_t v);
    // Finite numbers in their shortest round-trip form ("1.0", "0.5", "1e21"); others as null.
    void number(double v);
    // An untyped value; objects come out in their held (ascending key) order.
    void value(const nlohmann::json& v);
    // Pre-formatted JSON text.
    void raw(std::string_view json) {
        separate();
        out_ += json;
        need_comma_ = true;
    }

    // Appends the text as a JSON string literal.
    static void append_quoted(std::string& out, std::string_view text);

private:
    // Before a key or a value: a value right after its key follows on the same line; anything else
    // is separated from what came before.
    void separate() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (need_comma_) out_ += ',';
        if (indented_ && depth_ > 0) new_line(depth_);
    }
    void open(char c) {
        separate();
        out_ += c;
        ++depth_;
        need_comma_ = false;
    }
    void close(char c) {
        --depth_;
        // need_comma_ is set once a container holds anything; an empty one closes on its line.
        if (indented_ && need_comma_) new_line(depth_);
        out_ += c;
        need_comma_ = true;
    }
    void new_line(std::size_t level) {
        out_ += '\n';
        out_.append(level * 2, ' ');
    }

    std::string& out_;
    bool indented_ = false;
    bool need_comma_ = false;
    bool after_key_ = false;
    std::size_t depth_ = 0;
};

}  // namespace zanthagent::json
