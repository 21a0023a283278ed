// A text that must not outlive its use: a password handed in with a login. Its bytes are wiped
// when it is cleared, replaced, moved from or destroyed, and a wrong JSON type is refused without
// quoting the value.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "json/record.h"

namespace zanthagent::features::login_fraud {

// Overwrites the whole buffer of `text` (its capacity, so a short text kept inside the string
// object is wiped too) in a way the compiler does not remove, then empties it.
void wipe(std::string& text) noexcept;

class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text) : text_(text) {}
    SecretText(const SecretText& other) : text_(other.text_) {}
    SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { wipe(other.text_); }
    SecretText& operator=(const SecretText& other) {
        if (this != &other) {
            wipe(text_);
            text_ = other.text_;
        }
        return *this;
    }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            wipe(text_);
            text_ = std::move(other.text_);
            wipe(other.text_);
        }
        return *this;
    }
    ~SecretText() { wipe(text_); }

    std::string_view view() const { return text_; }
    void clear() noexcept { wipe(text_); }

private:
    std::string text_;
};

}  // namespace zanthagent::features::login_fraud

namespace zanthagent::json {
template <>
struct Decode<features::login_fraud::SecretText> {
    static constexpr std::string_view expected = "a string";
    template <class R>
    static bool read(R& r, features::login_fraud::SecretText& out) {
        // Only the kind of a wrong value is named, never the value.
        switch (r.peek()) {
            case Next::Bool: return r.fail("invalid type: boolean, expected a string");
            case Next::Number: return r.fail("invalid type: number, expected a string");
            case Next::Array: return r.fail("invalid type: sequence, expected a string");
            case Next::Object: return r.fail("invalid type: map, expected a string");
            default: break;
        }
        std::string_view text;
        if (!r.read_str(text, expected)) return false;
        out = features::login_fraud::SecretText(text);
        return true;
    }
};
}  // namespace zanthagent::json
