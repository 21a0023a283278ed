// Compact JSON writer for answer and event documents: members in the order they are written, no
// blanks, strings escaped as JSON requires (non-ASCII text is written as is).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zanthagent::json {

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view k) {
        separate();
        append_quoted(out_, k);
        out_ += ':';
        need_comma_ = false;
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
    void separate() {
        if (need_comma_) out_ += ',';
    }
    void open(char c) {
        separate();
        out_ += c;
        need_comma_ = false;
    }
    void close(char c) {
        out_ += c;
        need_comma_ = true;
    }

    std::string& out_;
    bool need_comma_ = false;
};

}  // namespace zanthagent::json
