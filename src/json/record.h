// Field tables: how every document of the library is read from JSON and written back.
//
// A record type X is described once by a specialisation of Record<X>: its short name and its fields
// in declaration order, each with a key, a member, a kind and a presence. The same table serves the
// text reader (request bytes, files) and the value reader (held policy documents), and the compact
// writer. Kinds are small types with `read` (and, where documents are written, `write`) functions.
//
//   template <> struct json::Record<Point> {
//       static constexpr std::string_view name = "Point";
//       static constexpr auto fields = std::make_tuple(json::required("x", &Point::x),
//                                                      json::optional("label", &Point::label),
//                                                      json::defaulted("z", &Point::z));
//   };
//
// Defaults are the record's default member initialisers: a record is read into a default-constructed
// value and a defaulted field that is not given keeps what it had.
//
// A field may also carry a second key read in its place (`with_alias`), be written as null when
// absent (`null_when_absent`), be read only (`never_written`) or have a name of its own that debug
// renderings show in place of the key (`named`).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/error.h"
#include "json/text_reader.h"
#include "json/value_reader.h"
#include "json/writer.h"

namespace zanthagent::json {

template <class T, class Enable = void>
struct Decode;  // the default kind of a member type

template <class T>
struct Record;  // specialised per record type

template <class T>
struct Enum;  // specialised per enumeration (variants without content)

template <class K>
struct OptionalOf;  // an optional value whose content is read by K

enum class Presence : std::uint8_t { Required, Optional, Defaulted };

// How the writer treats a field: written when it has a value (an absent optional is left out),
// written as null when absent, or never written (read only).
enum class Write : std::uint8_t { Normal, NullWhenAbsent, Never };

template <class Owner, class Member, class Kind, Presence P, Write W = Write::Normal>
struct Field {
    using owner_type = Owner;
    using member_type = Member;
    using kind = Kind;
    static constexpr Presence presence = P;
    static constexpr Write write_mode = W;
    std::string_view key;
    Member Owner::*member;
    // A second key that fills the same field when read; never written.
    std::string_view alias{};
    // The record's own name of the field, where it differs from the key (debug renderings).
    std::string_view name{};

    std::string_view field_name() const { return name.empty() ? key : name; }
};

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T, class = void>
struct has_record : std::false_type {};
template <class T>
struct has_record<T, std::void_t<decltype(Record<T>::fields)>> : std::true_type {};

template <class T, class = void>
struct has_enum : std::false_type {};
template <class T>
struct has_enum<T, std::void_t<decltype(Enum<T>::variants)>> : std::true_type {};

template <class T, class = void>
struct denies_unknown : std::false_type {};
template <class T>
struct denies_unknown<T, std::void_t<decltype(Record<T>::deny_unknown_fields)>>
    : std::bool_constant<Record<T>::deny_unknown_fields> {};

template <class K, class M>
using kind_or_default = std::conditional_t<std::is_void_v<K>, Decode<M>, K>;
}  // namespace detail

// ---- field declarations -------------------------------------------------------------------------

// Must be given; JSON null is accepted only when the kind accepts it (a std::optional member reads
// null as none and is always written, null when none).
template <class K = void, class Owner, class M>
constexpr auto required(std::string_view key, M Owner::*member) {
    return Field<Owner, M, detail::kind_or_default<K, M>, Presence::Required>{key, member};
}

// A std::optional member: absent or null gives none. K, when given, reads the contained value.
template <class K = void, class Owner, class M>
constexpr auto optional(std::string_view key, M Owner::*member) {
    static_assert(detail::is_optional<M>::value, "optional fields hold a std::optional");
    using Kind = std::conditional_t<std::is_void_v<K>, Decode<M>, OptionalOf<K>>;
    return Field<Owner, M, Kind, Presence::Optional>{key, member};
}

// Keeps the record's default when not given.
template <class K = void, class Owner, class M>
constexpr auto defaulted(std::string_view key, M Owner::*member) {
    return Field<Owner, M, detail::kind_or_default<K, M>, Presence::Defaulted>{key, member};
}

// Field modifiers: `json::with_alias(json::optional("a", &T::a), "b")`, `json::null_when_absent(...)`,
// `json::never_written(...)`, `json::named(json::optional("type", &T::kind), "kind")`.
template <class O, class M, class K, Presence P, Write W>
constexpr auto with_alias(Field<O, M, K, P, W> f, std::string_view alias) {
    f.alias = alias;
    return f;
}

template <class O, class M, class K, Presence P, Write W>
constexpr auto null_when_absent(Field<O, M, K, P, W> f) {
    static_assert(detail::is_optional<M>::value, "only an optional member can be absent");
    return Field<O, M, K, P, Write::NullWhenAbsent>{f.key, f.member, f.alias, f.name};
}

template <class O, class M, class K, Presence P, Write W>
constexpr auto never_written(Field<O, M, K, P, W> f) {
    return Field<O, M, K, P, Write::Never>{f.key, f.member, f.alias, f.name};
}

template <class O, class M, class K, Presence P, Write W>
constexpr auto named(Field<O, M, K, P, W> f, std::string_view name) {
    f.name = name;
    return f;
}

// ---- kinds --------------------------------------------------------------------------------------

template <>
struct Decode<std::string> {
    static constexpr std::string_view expected = "a string";
    template <class R>
    static bool read(R& r, std::string& out) { return r.read_string(out, expected); }
    template <class W>
    static void write(W& w, const std::string& v) { w.string(v); }
};

template <>
struct Decode<bool> {
    static constexpr std::string_view expected = "a boolean";
    template <class R>
    static bool read(R& r, bool& out) { return r.read_bool(out, expected); }
    template <class W>
    static void write(W& w, bool v) { w.boolean(v); }
};

// Unsigned integers of a given width, named in messages as Rust-style widths ("u16", "usize").
template <class U, std::uint64_t Max, const std::string_view& Name>
struct UnsignedKind {
    static constexpr std::string_view expected = Name;
    template <class R>
    static bool read(R& r, U& out) {
        std::uint64_t v = 0;
        if (!r.read_uint(v, Max, expected)) return false;
        out = static_cast<U>(v);
        return true;
    }
    template <class W>
    static void write(W& w, U v) { w.uint(v); }
};

template <class I, std::int64_t Min, std::int64_t Max, const std::string_view& Name>
struct SignedKind {
    static constexpr std::string_view expected = Name;
    template <class R>
    static bool read(R& r, I& out) {
        std::int64_t v = 0;
        if (!r.read_int(v, Min, Max, expected)) return false;
        out = static_cast<I>(v);
        return true;
    }
    template <class W>
    static void write(W& w, I v) { w.integer(v); }
};

namespace names {
inline constexpr std::string_view u8 = "u8", u16 = "u16", u32 = "u32", u64 = "u64", usize = "usize";
inline constexpr std::string_view i32 = "i32", i64 = "i64", f64 = "f64";
}  // namespace names

template <>
struct Decode<std::uint8_t> : UnsignedKind<std::uint8_t, UINT8_MAX, names::u8> {};
template <>
struct Decode<std::uint16_t> : UnsignedKind<std::uint16_t, UINT16_MAX, names::u16> {};
template <>
struct Decode<std::uint32_t> : UnsignedKind<std::uint32_t, UINT32_MAX, names::u32> {};
template <>
struct Decode<std::uint64_t> : UnsignedKind<std::uint64_t, UINT64_MAX, names::u64> {};
template <>
struct Decode<std::int32_t> : SignedKind<std::int32_t, INT32_MIN, INT32_MAX, names::i32> {};
template <>
struct Decode<std::int64_t> : SignedKind<std::int64_t, INT64_MIN, INT64_MAX, names::i64> {};

// A size: 64 bits on every build, named "usize".
struct Usize : UnsignedKind<std::uint64_t, UINT64_MAX, names::usize> {};

template <>
struct Decode<double> {
    static constexpr std::string_view expected = names::f64;
    template <class R>
    static bool read(R& r, double& out) { return r.read_double(out, expected); }
    template <class W>
    static void write(W& w, double v) { w.number(v); }
};

// An untyped value, kept as parsed (objects sorted by key, numbers by class).
template <>
struct Decode<nlohmann::json> {
    template <class R>
    static bool read(R& r, nlohmann::json& out) { return r.read_any(out); }
    template <class W>
    static void write(W& w, const nlohmann::json& v) { w.value(v); }
};

template <class K>
struct OptionalOf {
    template <class R, class T>
    static bool read(R& r, std::optional<T>& out) {
        bool was_null = false;
        if (!r.take_null(was_null)) return false;
        if (was_null) {
            out.reset();
            return true;
        }
        out.emplace();
        return K::read(r, *out);
    }
    template <class W, class T>
    static void write(W& w, const std::optional<T>& v) {
        if (v) K::write(w, *v);
        else w.null();
    }
};

template <class T>
struct Decode<std::optional<T>> : OptionalOf<Decode<T>> {};

template <class K, std::string_view const& Expected>
struct ListKind {
    static constexpr std::string_view expected = Expected;
    // A list keeps every element in order.
    template <class R, class V>
    static bool read(R& r, std::vector<V>& out) {
        out.clear();
        return read_elements(r, [&] {
            out.emplace_back();
            return K::read(r, out.back());
        });
    }
    // A set holds a value given twice once and keeps its own order.
    template <class R, class V, class Cmp, class Alloc>
    static bool read(R& r, std::set<V, Cmp, Alloc>& out) {
        out.clear();
        return read_elements(r, [&] {
            V value{};
            if (!K::read(r, value)) return false;
            out.insert(std::move(value));
            return true;
        });
    }
    template <class W, class C>
    static void write(W& w, const C& v) {
        w.begin_array();
        for (const auto& e : v) K::write(w, e);
        w.end_array();
    }

private:
    template <class R, class ReadOne>
    static bool read_elements(R& r, ReadOne read_one) {
        typename R::SeqCursor c;
        if (!r.begin_seq(c, expected)) return false;
        for (;;) {
            bool has = false;
            if (!r.seq_next(c, has)) return false;
            if (!has) return true;
            if (!read_one()) return false;
        }
    }
};

namespace names {
inline constexpr std::string_view sequence = "a sequence", map = "a map";
}

// A list (or ordered set) whose elements are read by K ("a sequence" unless the document names
// another text).
template <class K, std::string_view const& Expected = names::sequence>
struct ListOf : ListKind<K, Expected> {};

template <class T>
struct Decode<std::vector<T>> : ListOf<Decode<T>> {};

template <class T, class Cmp, class Alloc>
struct Decode<std::set<T, Cmp, Alloc>> : ListOf<Decode<T>> {};

// A map from text; a key repeated in text keeps its last value.
template <class K>
struct MapOf {
    static constexpr std::string_view expected = names::map;
    template <class R, class V, class Cmp, class Alloc>
    static bool read(R& r, std::map<std::string, V, Cmp, Alloc>& out) {
        typename R::MapCursor c;
        if (!r.begin_map(c, expected)) return false;
        out.clear();
        for (;;) {
            bool has = false;
            std::string_view key;
            if (!r.map_next_key(c, has, key)) return false;
            if (!has) return true;
            V value{};
            std::string owned_key(key);
            if (!K::read(r, value)) return false;
            out.insert_or_assign(std::move(owned_key), std::move(value));
        }
    }
    template <class W, class V, class Cmp, class Alloc>
    static void write(W& w, const std::map<std::string, V, Cmp, Alloc>& v) {
        w.begin_object();
        for (const auto& [k, e] : v) {
            w.key(k);
            K::write(w, e);
        }
        w.end_object();
    }
};

template <class T, class Cmp, class Alloc>
struct Decode<std::map<std::string, T, Cmp, Alloc>> : MapOf<Decode<T>> {};

// ---- records ------------------------------------------------------------------------------------

template <class T>
struct RecordKind {
    template <class R>
    static bool read(R& r, T& out) {
        switch (r.peek()) {
            case Next::Object: return read_object(r, out);
            case Next::Array: return read_array(r, out);
            default: return r.fail_invalid_type(msg::expected_struct(Record<T>::name));
        }
    }

    template <class W>
    static void write(W& w, const T& v) {
        w.begin_object();
        std::apply([&](const auto&... f) { (write_field(w, v, f), ...); }, Record<T>::fields);
        w.end_object();
    }

private:
    static constexpr std::size_t kCount = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
    static_assert(kCount <= 64, "records hold at most 64 fields");

    template <class W, class F>
    static void write_field(W& w, const T& v, const F& f) {
        if constexpr (F::write_mode == Write::Never) {
            return;
        } else {
            const auto& m = v.*(f.member);
            // An absent optional member is left out, unless the field asks for null or is required:
            // its key is then always written, with null for the absent value.
            if constexpr (detail::is_optional<typename F::member_type>::value) {
                if (!m) {
                    if constexpr (F::write_mode == Write::NullWhenAbsent || F::presence == Presence::Required) {
                        w.key(f.key);
                        w.null();
                    }
                    return;
                }
            }
            w.key(f.key);
            F::kind::write(w, m);
        }
    }

    static int find_field(std::string_view key) {
        int found = -1;
        int i = 0;
        std::apply(
            [&](const auto&... f) {
                ((found < 0 && (f.key == key || (!f.alias.empty() && f.alias == key)) ? (found = i, ++i) : ++i), ...);
            },
            Record<T>::fields);
        return found;
    }

    template <class R, std::size_t... I>
    static bool read_field_at(R& r, T& out, std::size_t idx, std::index_sequence<I...>) {
        bool ok = true;
        (void)((I == idx ? (ok = read_one<I>(r, out), true) : false) || ...);
        return ok;
    }

    template <std::size_t I, class R>
    static bool read_one(R& r, T& out) {
        const auto& f = std::get<I>(Record<T>::fields);
        using F = std::remove_cvref_t<decltype(f)>;
        return F::kind::read(r, out.*(f.member));
    }

    template <std::size_t I>
    static constexpr Presence presence_at() {
        return std::remove_cvref_t<decltype(std::get<I>(Record<T>::fields))>::presence;
    }

    template <std::size_t... I>
    static constexpr std::array<Presence, kCount> presences(std::index_sequence<I...>) {
        return {presence_at<I>()...};
    }
    static constexpr auto kPresence = presences(std::make_index_sequence<kCount>{});

    static std::string_view key_at(std::size_t idx) {
        std::string_view out;
        std::size_t i = 0;
        std::apply([&](const auto&... f) { ((i++ == idx ? (out = f.key, 0) : 0), ...); }, Record<T>::fields);
        return out;
    }

    template <class R>
    static bool read_object(R& r, T& out) {
        typename R::MapCursor c;
        if (!r.begin_map(c, {})) return false;
        std::uint64_t seen = 0;
        for (;;) {
            bool has = false;
            std::string_view key;
            if (!r.map_key(c, has, key)) return false;
            if (!has) break;
            int idx = find_field(key);
            if (idx < 0) {
                if constexpr (detail::denies_unknown<T>::value) return r.fail(unknown_field_message(key));
                if (!r.map_colon() || !r.skip_value()) return false;
                continue;
            }
            const std::uint64_t bit = std::uint64_t{1} << idx;
            // Refused right after the key, before its colon, and named by its declared key, also
            // when it was given under its alias.
            if (seen & bit) return r.fail(msg::duplicate_field(key_at(static_cast<std::size_t>(idx))));
            seen |= bit;
            if (!r.map_colon()) return false;
            if (!read_field_at(r, out, static_cast<std::size_t>(idx), std::make_index_sequence<kCount>{})) return false;
        }
        for (std::size_t i = 0; i < kCount; ++i) {
            if (!(seen & (std::uint64_t{1} << i)) && kPresence[i] == Presence::Required) {
                return r.fail(msg::missing_field(key_at(i)));
            }
        }
        return true;
    }

    template <class R>
    static bool read_array(R& r, T& out) {
        typename R::SeqCursor c;
        if (!r.begin_seq(c, {})) return false;
        for (std::size_t i = 0; i < kCount; ++i) {
            bool has = false;
            if (!r.seq_next(c, has)) return false;
            if (!has) {
                for (std::size_t j = i; j < kCount; ++j) {
                    if (kPresence[j] != Presence::Defaulted) {
                        return r.fail(msg::invalid_length(j, msg::expected_struct_len(Record<T>::name, kCount)));
                    }
                }
                return true;
            }
            if (!read_field_at(r, out, i, std::make_index_sequence<kCount>{})) return false;
        }
        return r.end_record_seq(c);
    }

    static std::string unknown_field_message(std::string_view key) {
        std::array<std::string_view, kCount> keys{};
        for (std::size_t i = 0; i < kCount; ++i) keys[i] = key_at(i);
        return msg::unknown_field(key, keys);
    }
};

template <class T>
struct Decode<T, std::enable_if_t<detail::has_record<T>::value>> : RecordKind<T> {};

// ---- enumerations -------------------------------------------------------------------------------

template <class T>
struct Variant {
    std::string_view name;
    T value;
};

// Enumerations whose variants carry no content: read from a string naming the variant, or from an
// object whose only member's key names it and whose value is null. Enum<T> may add `aliases`
// (accepted, never listed in messages) and `ascii_case_insensitive`.
template <class T>
struct EnumKind {
    static constexpr std::string_view expected = "string or map";

    static std::optional<T> from_name(std::string_view name) {
        for (const auto& v : Enum<T>::variants) {
            if (equal(v.name, name)) return v.value;
        }
        if constexpr (requires { Enum<T>::aliases; }) {
            for (const auto& v : Enum<T>::aliases) {
                if (equal(v.name, name)) return v.value;
            }
        }
        return std::nullopt;
    }

    static std::string_view name_of(T value) {
        for (const auto& v : Enum<T>::variants) {
            if (v.value == value) return v.name;
        }
        return {};
    }

    static std::string unknown_message(std::string_view name) {
        std::array<std::string_view, std::size(Enum<T>::variants)> names{};
        for (std::size_t i = 0; i < names.size(); ++i) names[i] = Enum<T>::variants[i].name;
        return msg::unknown_variant(name, names);
    }

    template <class R>
    static bool read(R& r, T& out) {
        std::string_view name;
        bool has_content = false;
        if (!r.begin_enum(name, has_content, expected)) return false;
        auto v = from_name(name);
        if (!v) return r.fail(unknown_message(name));
        out = *v;
        if (!has_content) return true;
        if (r.peek() != Next::Null) return r.fail_invalid_type("unit");
        bool was_null = false;
        if (!r.take_null(was_null)) return false;
        return r.end_enum();
    }

    template <class W>
    static void write(W& w, T v) { w.string(name_of(v)); }

private:
    static bool equal(std::string_view a, std::string_view b) {
        if constexpr (requires { Enum<T>::ascii_case_insensitive; }) {
            if (Enum<T>::ascii_case_insensitive) {
                if (a.size() != b.size()) return false;
                for (std::size_t i = 0; i < a.size(); ++i) {
                    char x = a[i], y = b[i];
                    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
                    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
                    if (x != y) return false;
                }
                return true;
            }
        }
        return a == b;
    }
};

template <class T>
struct Decode<T, std::enable_if_t<detail::has_enum<T>::value>> : EnumKind<T> {};

}  // namespace zanthagent::json
