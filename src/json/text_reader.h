// Strict pull reader over JSON text: every document the library receives as bytes goes through it.
//
// Primitive reads consume the next value and return false on failure, leaving one error (with its
// line and column) in the reader; the first failure ends the read. Containers are walked with a
// cursor held by the caller so that nested reads need no stack inside the reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/error.h"

namespace zanthagent::json {

// Kind of the next value of a reader; End when there is none (end of text).
enum class Next : std::uint8_t { Null, Bool, Number, String, Array, Object, Invalid, End };

class TextReader {
public:
    static constexpr bool kFromText = true;
    // Arrays and objects nest at most 127 levels; the 128th fails.
    static constexpr int kMaxDepth = 128;

    struct SeqCursor {
        bool first = true;
        std::size_t index = 0;
    };
    struct MapCursor {
        bool first = true;
    };

    explicit TextReader(std::string_view text) : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()) {}

    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Kind of the next value, after white space; End at the end of the text.
    Next peek();

    bool failed() const { return failed_; }
    const Error& error() const { return error_; }
    Error take_error() { return std::move(error_); }

    // Optional values: consumes a JSON null when one comes next and reports whether it did.
    bool take_null(bool& was_null);

    bool read_bool(bool& out, std::string_view expected);
    // Unsigned integer no greater than max; a negative or too large integer is an invalid value,
    // anything else an invalid type.
    bool read_uint(std::uint64_t& out, std::uint64_t max, std::string_view expected);
    bool read_int(std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view expected);
    bool read_double(double& out, std::string_view expected);
    // A string; the view points into the text or into the reader's scratch space and stays valid
    // until the next read.
    bool read_str(std::string_view& out, std::string_view expected);
    bool read_string(std::string& out, std::string_view expected) {
        std::string_view v;
        if (!read_str(v, expected)) return false;
        out.assign(v.data(), v.size());
        return true;
    }
    // Consumes the next value without keeping it. Its strings (keys included) must be well-formed
    // JSON strings, but their bytes need not be UTF-8: nothing skipped is ever used as text.
    bool skip_value();
    bool read_any(nlohmann::json& out);

    bool begin_seq(SeqCursor& c, std::string_view expected);
    // has = false at the closing bracket, which it consumes.
    bool seq_next(SeqCursor& c, bool& has);
    // After the last field of a record read from an array: the array must end here.
    bool end_record_seq(SeqCursor& c);

    bool begin_map(MapCursor& c, std::string_view expected);
    // Reads the next key and its colon; has = false at the closing brace, which it consumes.
    bool map_next_key(MapCursor& c, bool& has, std::string_view& key) {
        return map_key(c, has, key) && (!has || map_colon());
    }
    // The same in two steps, so that a record can refuse a key (a duplicate) right after it, before
    // anything that follows the key is looked at: map_key reads the key alone, map_colon the colon
    // that must come next.
    bool map_key(MapCursor& c, bool& has, std::string_view& key);
    bool map_colon() {
        if (p_ < end_ && *p_ == ':') {
            ++p_;
            return true;
        }
        return map_colon_after_ws();
    }

    // Enumerations: a string names a variant; an object with one member names it by its key and
    // holds its content. `has_content` tells which form was met; for the object form the content
    // comes next, followed by a call to end_enum.
    bool begin_enum(std::string_view& name, bool& has_content, std::string_view expected);
    bool end_enum();

    // Fails with a message of the caller's own at the current position.
    bool fail(std::string message);
    // Fails with "invalid type: <what comes next>, expected <expected>".
    bool fail_invalid_type(std::string_view expected);

    // After the document: only white space may follow.
    bool finish();

private:
    struct Number {
        enum class Kind : std::uint8_t { Unsigned, Signed, Float } kind = Kind::Unsigned;
        std::uint64_t u = 0;
        std::int64_t i = 0;
        double f = 0;
    };

    void skip_ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\t' || *p_ == '\r')) ++p_;
    }
    bool fail_at(std::string_view message, const char* at);
    bool fail_here(std::string_view message) { return fail_at(message, p_); }
    bool fail_peek(std::string_view message) { return fail_at(message, p_ < end_ ? p_ + 1 : p_); }
    bool enter();
    void leave() { ++depth_left_; }
    bool parse_ident(std::string_view rest);
    bool parse_number(Number& out);
    bool parse_string(std::string_view& out, std::string& scratch);
    bool parse_string_slow(const char* start, std::string_view& out, std::string& scratch);
    bool parse_escape(std::string& out);
    bool skip_string();
    bool map_key_start(MapCursor& c, bool& has);
    // The colon after a key when white space or something else comes first.
    bool map_colon_after_ws();
    bool parse_hex4(std::uint32_t& out);
    bool value_to_json(nlohmann::json& out);
    Unexpected describe_number(const Number& n) const;

    const char* p_;
    const char* begin_;
    const char* end_;
    int depth_left_ = kMaxDepth;
    bool failed_ = false;
    Error error_;
    std::string scratch_;
    std::string key_scratch_;
};

}  // namespace zanthagent::json
