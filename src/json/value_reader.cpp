/*
 * Walks a parsed value by moving one pointer, cur_, through the tree; reads look at the value it
 * points to and copy or view its content. Containers keep their position in the caller's cursor,
 * because cur_ moves on to each element or member and does not return to the parent. Taking the
 * next element or key therefore selects the value that the following read sees. Type and range
 * errors are worded from a description of the current value, and the first one is kept until the
 * caller takes it.
 */
#include "json/value_reader.h"

namespace zanthagent::json {

using nlohmann::json;

Unexpected describe_value(const json& v) {
    switch (v.type()) {
        case json::value_t::boolean: return Unexpected::boolean(v.get<bool>());
        case json::value_t::number_unsigned: return Unexpected::unsigned_int(v.get<std::uint64_t>());
        case json::value_t::number_integer: {
            auto i = v.get<std::int64_t>();
            // A non-negative number may still be stored as signed, for example when built from a
            // C++ int. Mapping it to unsigned makes 5 read and report the same in either storage,
            // and leaves the signed kind for negatives.
            return i >= 0 ? Unexpected::unsigned_int(static_cast<std::uint64_t>(i)) : Unexpected::signed_int(i);
        }
        case json::value_t::number_float: return Unexpected::floating(v.get<double>());
        case json::value_t::string: return Unexpected::string(v.get_ref<const std::string&>());
        case json::value_t::array: return Unexpected::seq();
        case json::value_t::object: return Unexpected::map();
        // Binary and discarded values land here too and are described as null, although peek
        // reports them as Invalid.
        default: return Unexpected::null();
    }
}

Next ValueReader::peek() const {
    switch (cur_->type()) {
        case json::value_t::null: return Next::Null;
        case json::value_t::boolean: return Next::Bool;
        case json::value_t::number_unsigned:
        case json::value_t::number_integer:
        case json::value_t::number_float: return Next::Number;
        case json::value_t::string: return Next::String;
        case json::value_t::array: return Next::Array;
        case json::value_t::object: return Next::Object;
        default: return Next::Invalid;
    }
}

bool ValueReader::fail(std::string message) {
    // A later failure must not replace the first error. The reads do not test this flag, so
    // callers have to stop on false.
    if (failed_) return false;
    error_ = Error(std::move(message));
    failed_ = true;
    return false;
}

bool ValueReader::fail_invalid_type(std::string_view expected) {
    return fail(msg::invalid_type(describe_value(*cur_), expected));
}

bool ValueReader::read_bool(bool& out, std::string_view expected) {
    if (!cur_->is_boolean()) return fail_invalid_type(expected);
    out = cur_->get<bool>();
    return true;
}

bool ValueReader::read_uint(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
    auto found = describe_value(*cur_);
    switch (found.kind) {
        case Unexpected::Kind::Unsigned:
            if (found.u > max) return fail(msg::invalid_value(found, expected));
            out = found.u;
            return true;
        // The signed kind always holds a negative number here, so it has the wrong value rather
        // than the wrong type.
        case Unexpected::Kind::Signed: return fail(msg::invalid_value(found, expected));
        default: return fail(msg::invalid_type(found, expected));
    }
}

bool ValueReader::read_int(std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view expected) {
    auto found = describe_value(*cur_);
    switch (found.kind) {
        case Unexpected::Kind::Unsigned:
            // The comparison is made unsigned, before the cast below: with the largest int64 as
            // max, 9223372036854775808 is refused instead of wrapping to a negative.
            if (found.u > static_cast<std::uint64_t>(max)) return fail(msg::invalid_value(found, expected));
            out = static_cast<std::int64_t>(found.u);
            return true;
        case Unexpected::Kind::Signed:
            if (found.i < min) return fail(msg::invalid_value(found, expected));
            out = found.i;
            return true;
        default: return fail(msg::invalid_type(found, expected));
    }
}

bool ValueReader::read_double(double& out, std::string_view expected) {
    // Integers are accepted as well, so a stored 3 reads as 3.0.
    if (!cur_->is_number()) return fail_invalid_type(expected);
    out = cur_->get<double>();
    return true;
}

bool ValueReader::read_str(std::string_view& out, std::string_view expected) {
    if (!cur_->is_string()) return fail_invalid_type(expected);
    // The view points into the string held by the tree, so it lasts as long as that string is
    // alive and unchanged, even across later reads.
    out = cur_->get_ref<const std::string&>();
    return true;
}

bool ValueReader::begin_seq(SeqCursor& c, std::string_view expected) {
    if (!cur_->is_array()) return fail_invalid_type(expected);
    c.arr = &cur_->get_ref<const json::array_t&>();
    c.index = 0;
    return true;
}

bool ValueReader::seq_next(SeqCursor& c, bool& has) {
    has = c.index < c.arr->size();
    // The index advances before the element is read, so an element the caller ignores is skipped
    // without further work. At the end cur_ stays where it was.
    if (has) cur_ = &(*c.arr)[c.index++];
    return true;
}

bool ValueReader::end_record_seq(SeqCursor& c) {
    // The index counts the elements handed out. A record that took two from an array of three
    // stops with index 2 and fails with length 3.
    if (c.index < c.arr->size()) return fail(msg::invalid_length(c.arr->size(), "fewer elements in array"));
    return true;
}

bool ValueReader::begin_map(MapCursor& c, std::string_view expected) {
    if (!cur_->is_object()) return fail_invalid_type(expected);
    c.obj = &cur_->get_ref<const json::object_t&>();
    c.it = c.obj->begin();
    return true;
}

bool ValueReader::map_next_key(MapCursor& c, bool& has, std::string_view& key) {
    has = c.it != c.obj->end();
    if (has) {
        key = c.it->first;
        // The member's value becomes current together with its key, which is why no separate colon
        // step is needed.
        cur_ = &c.it->second;
        ++c.it;
    }
    return true;
}

bool ValueReader::begin_enum(std::string_view& name, bool& has_content, std::string_view expected) {
    if (cur_->is_string()) {
        name = cur_->get_ref<const std::string&>();
        has_content = false;
        return true;
    }
    if (cur_->is_object()) {
        const auto& obj = cur_->get_ref<const json::object_t&>();
        // Both {} and an object with two members are refused, since neither names exactly one
        // variant.
        if (obj.size() != 1) return fail(msg::invalid_value(Unexpected::map(), "map with a single key"));
        name = obj.begin()->first;
        // For {"a":1} the name is "a" and the next read sees 1.
        cur_ = &obj.begin()->second;
        has_content = true;
        return true;
    }
    return fail_invalid_type(expected);
}

}  // namespace zanthagent::json
