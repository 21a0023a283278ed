// An exception the application raised while serving a request, as the host reports it to the
// error sensor.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "json/record.h"

namespace zanthagent::appfirewall {

struct Exception {
    std::optional<std::string> exception_name;
    std::optional<std::string> exception_payload;
};

}  // namespace zanthagent::appfirewall

namespace zanthagent::json {
template <>
struct Record<appfirewall::Exception> {
    static constexpr std::string_view name = "Exception";
    static constexpr auto fields = std::make_tuple(optional("exception_name", &appfirewall::Exception::exception_name),
                                                   optional("exception_payload", &appfirewall::Exception::exception_payload));
};
}  // namespace zanthagent::json
