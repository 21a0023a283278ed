// One reading of the process environment. A configuration build takes a single snapshot and reads
// every variable from it, so host threads that change the environment meanwhile cannot make two
// steps of one build disagree, and the process environment is walked only once.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/env_source.h"

namespace zanthagent::config::environment {

using EnvVar = std::pair<std::string, std::string>;

class EnvSnapshot {
public:
    // The process environment now, as raw bytes.
    static EnvSnapshot capture();
    // Given variables, in this order (tests).
    static EnvSnapshot of(EnvVars vars);

    // A variable as raw bytes; set means present, even with an empty value. The first of repeated
    // names wins, as with getenv.
    std::optional<std::string_view> raw(std::string_view name) const;
    // The same as text, byte sequences that are not UTF-8 replaced by U+FFFD.
    std::optional<std::string> text(std::string_view name) const;
    // The variables whose name and value are UTF-8 text, in environment order: what the
    // configuration documents are read from (they hold text only).
    std::span<const EnvVar> text_vars() const { return text_; }

private:
    explicit EnvSnapshot(EnvVars raw);

    EnvVars raw_;
    EnvVars text_;
};

}  // namespace zanthagent::config::environment
