// The answer of every export that has nothing to say but a possible error.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "json/record.h"

namespace zanthagent::exports::internal {

// "{}" when all went well, {"error":"..."} otherwise.
struct MaybeErrorRsp {
    std::optional<std::string> error;
};

}  // namespace zanthagent::exports::internal

namespace zanthagent::json {
template <>
struct Record<exports::internal::MaybeErrorRsp> {
    static constexpr std::string_view name = "MaybeErrorRsp";
    static constexpr auto fields = std::make_tuple(optional("error", &exports::internal::MaybeErrorRsp::error));
};
}  // namespace zanthagent::json
