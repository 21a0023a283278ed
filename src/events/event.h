// The event interface: every record the library reports to the input service.
//
// Events are built on the thread that observed something, handed as owned boxes to the event
// sender (which calls `sanitize` once, with the application's HMAC key) and written on the
// background thread. Each record describes its JSON form once with a json::Record<T> field table;
// "event_type" is always its first member. Writing can fail (a file path that is not UTF-8); the
// sender then drops the event.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "events/sanitizer.h"
#include "json/read.h"
#include "json/writer.h"
#include "util/result.h"

namespace zanthagent::events {

class Event;
using EventPtr = std::unique_ptr<Event>;

class Event : public sanitizer::Sanitize {
public:
    // A copy meant for the payload log, or nothing (the default).
    virtual EventPtr to_loggable() const { return nullptr; }
    // Compact JSON text, members in declaration order, absent optional members left out.
    virtual Result<std::string, std::string> to_json() const = 0;
    // The same document as a value whose objects list their keys in ascending order, as batches
    // carry it.
    virtual Result<nlohmann::json, std::string> to_value() const = 0;
};

// Write-only field kind of fixed texts ("event_type" and the like), held as views of constants.
struct FixedText {
    template <class W>
    static void write(W& w, std::string_view v) { w.string(v); }
};

// The two forms of a record through its field table, for records whose writing cannot fail.
template <class T>
Result<std::string, std::string> record_to_json(const T& record) {
    return json::to_string(record);
}
template <class T>
Result<nlohmann::json, std::string> record_to_value(const T& record) {
    return json::to_value(record);
}

}  // namespace zanthagent::events
