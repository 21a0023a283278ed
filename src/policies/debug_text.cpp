/*
 * Renders JSON values and named structures as debug text appended to the caller's string. Callers
 * nest open and close around entry or field calls, and a stack of frames records whether each open
 * container has had an entry yet. That record and the pretty flag decide the separators, so every
 * open needs its close, and entry needs an open container.
 */
#include "policies/debug_text.h"

#include "json/error.h"
#include "json/writer.h"

namespace zanthagent::policies {

void DebugWriter::newline(std::size_t level) {
    out_ += '\n';
    out_.append((base_ + level) * 4, ' ');
}

void DebugWriter::open(std::string_view opener, bool padded) {
    out_ += opener;
    frames_.push_back(Frame{padded, true});
}

void DebugWriter::entry() {
    Frame& f = frames_.back();
    if (pretty_) {
        if (!f.empty) out_ += ',';
        // The open container is already on the stack, so at base level 0 its first entry is
        // indented by 4 spaces.
        newline(frames_.size());
    } else if (!f.empty) {
        out_ += ", ";
    } else if (f.padded) {
        out_ += ' ';
    }
    f.empty = false;
}

void DebugWriter::close(std::string_view closer) {
    // Copied, because pop_back would leave a reference dangling; the pop comes first so that the
    // closer lines up with its opener.
    const Frame f = frames_.back();
    frames_.pop_back();
    if (!f.empty) {
        if (pretty_) {
            out_ += ',';
            newline(frames_.size());
        } else if (f.padded) {
            out_ += ' ';
        }
    }
    out_ += closer;
}

void DebugWriter::value(const nlohmann::json& v) {
    using Type = nlohmann::json::value_t;
    switch (v.type()) {
        case Type::null:
        case Type::discarded:
        case Type::binary: out_ += "Null"; return;
        case Type::boolean: out_ += v.get<bool>() ? "Bool(true)" : "Bool(false)"; return;
        case Type::number_unsigned:
        case Type::number_integer:
        case Type::number_float: {
            out_ += "Number(";
            json::Writer w(out_);
            w.value(v);
            out_ += ')';
            return;
        }
        case Type::string:
            out_ += "String(";
            json::append_debug_quoted(out_, v.get_ref<const std::string&>());
            out_ += ')';
            return;
        case Type::array:
            // The wrapper is a container with one entry, so pretty text puts the bracket on its
            // own line; an empty array on one line gives Array([]).
            open("Array(");
            entry();
            open("[");
            for (const auto& e : v) {
                entry();
                value(e);
            }
            close("]");
            close(")");
            return;
        case Type::object:
            open("Object(");
            entry();
            open("{");
            for (const auto& [k, e] : v.get_ref<const nlohmann::json::object_t&>()) {
                entry();
                json::append_debug_quoted(out_, k);
                out_ += ": ";
                value(e);
            }
            close("}");
            close(")");
            return;
    }
}

}  // namespace zanthagent::policies
