// Answers of the command-execution and file-open exports.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "features/cmdi/results.h"
#include "json/record.h"

namespace zanthagent::exports::ffi {

// The C command-execution answer: "blocked" comes first.
struct CommandInjectionApplyResponseFFI {
    // Starts as false, so an answer that only has its error set also says that nothing was
    // blocked.
    bool blocked = false;
    std::optional<std::string> error;
};

}  // namespace zanthagent::exports::ffi

namespace zanthagent::exports::internal {

// The Java command-execution answer: the inspector's complete results.
struct CommandInjectionApplyResponse {
    std::optional<std::string> error;
    // There is no separate blocked member beside the results, so a reader must first check that
    // this one is present.
    std::optional<features::cmdi::CommandInjectionApplyResults> apply_response;
};

// The file-open answer: "blocked" comes after "error".
struct FileAccessApplyResponse {
    std::optional<std::string> error;
    // False unless set, so an answer built with just an error does not block the file access.
    bool blocked = false;
};

}  // namespace zanthagent::exports::internal

namespace zanthagent::json {
template <>
struct Record<exports::ffi::CommandInjectionApplyResponseFFI> {
    using C = exports::ffi::CommandInjectionApplyResponseFFI;
    static constexpr std::string_view name = "CommandInjectionApplyResponseFFI";
    // Keys are tied to members by pointer: renaming a C++ member leaves the document as it is,
    // while changing a quoted key changes what callers read.
    static constexpr auto fields = std::make_tuple(required("blocked", &C::blocked), optional("error", &C::error));
};

template <>
struct Record<exports::internal::CommandInjectionApplyResponse> {
    using C = exports::internal::CommandInjectionApplyResponse;
    static constexpr std::string_view name = "CommandInjectionApplyResponse";
    // Neither member is required, so both may be absent.
    static constexpr auto fields =
        std::make_tuple(optional("error", &C::error), optional("apply_response", &C::apply_response));
};

template <>
struct Record<exports::internal::FileAccessApplyResponse> {
    using F = exports::internal::FileAccessApplyResponse;
    static constexpr std::string_view name = "FileAccessApplyResponse";
    // Holds the same two keys as the C command-execution answer, but in the opposite order, so the
    // two tuples are not interchangeable.
    static constexpr auto fields = std::make_tuple(optional("error", &F::error), required("blocked", &F::blocked));
};
}  // namespace zanthagent::json
