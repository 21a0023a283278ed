// Reader over an already parsed JSON value (held policy documents, resolved configuration). It
// offers the same operations as the text reader so that one field table serves both; objects are
// met in ascending key order and never repeat a key, and errors carry no position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/error.h"
#include "json/text_reader.h"

namespace zanthagent::json {

class ValueReader {
public:
    static constexpr bool kFromText = false;

    struct SeqCursor {
        const nlohmann::json::array_t* arr = nullptr;
        std::size_t index = 0;
    };
    struct MapCursor {
        const nlohmann::json::object_t* obj = nullptr;
        nlohmann::json::object_t::const_iterator it;
    };

    explicit ValueReader(const nlohmann::json& value) : cur_(&value) {}

    ValueReader(const ValueReader&) = delete;
    ValueReader& operator=(const ValueReader&) = delete;

    Next peek() const;
    bool failed() const { return failed_; }
    const Error& error() const { return error_; }
    Error take_error() { return std::move(error_); }

    bool take_null(bool& was_null) {
        was_null = cur_->is_null();
        return true;
    }
    bool read_bool(bool& out, std::string_view expected);
    bool read_uint(std::uint64_t& out, std::uint64_t max, std::string_view expected);
    bool read_int(std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view expected);
    bool read_double(double& out, std::string_view expected);
    bool read_str(std::string_view& out, std::string_view expected);
    bool read_string(std::string& out, std::string_view expected) {
        std::string_view v;
        if (!read_str(v, expected)) return false;
        out.assign(v.data(), v.size());
        return true;
    }
    bool skip_value() { return true; }
    bool read_any(nlohmann::json& out) {
        out = *cur_;
        return true;
    }

    bool begin_seq(SeqCursor& c, std::string_view expected);
    bool seq_next(SeqCursor& c, bool& has);
    bool end_record_seq(SeqCursor& c);

    bool begin_map(MapCursor& c, std::string_view expected);
    bool map_next_key(MapCursor& c, bool& has, std::string_view& key);
    bool map_key(MapCursor& c, bool& has, std::string_view& key) { return map_next_key(c, has, key); }
    bool map_colon() { return true; }

    bool begin_enum(std::string_view& name, bool& has_content, std::string_view expected);
    bool end_enum() { return true; }

    bool fail(std::string message);
    bool fail_invalid_type(std::string_view expected);
    bool finish() { return !failed_; }

    // The value the next read consumes.
    const nlohmann::json& current() const { return *cur_; }

private:
    const nlohmann::json* cur_;
    bool failed_ = false;
    Error error_;
};

// How error messages describe a parsed value.
Unexpected describe_value(const nlohmann::json& v);

}  // namespace zanthagent::json
