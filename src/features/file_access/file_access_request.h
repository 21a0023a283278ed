// A file open the host reports, for the local-file-access rules.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <tuple>

#include "features/file_access/types.h"
#include "json/record.h"
#include "util/path.h"
#include "util/str.h"

namespace zanthagent::features::file_access {

// The open mode as the host reports it.
enum class FileOpenMode { Read, Write, ReadWrite };

// Carries one reported file open from the JSON reader to the rule checks, and is consumed when an
// outcome is turned into an event. The initialisers below only matter for a request built in code,
// since the record further down declares class and mode as required.
struct FileAccessRequest {
    // Normalised when read (never resolved against the file system).
    util::path::OSComparablePathBuf file_path;
    DirectoryClassification dir_classification = DirectoryClassification::Unknown;
    // One ReadWrite open is checked and offered to discovery twice, once per mode.
    FileOpenMode mode = FileOpenMode::Read;
    std::optional<std::string> stack_trace;
    std::optional<std::string> opener_class;
    // Compared as whole text with the policy's allowed addresses, so another spelling of the same
    // address does not match.
    std::optional<std::string> remote_address;
    // Takes no part in choosing a rule; it only goes into the event, beside a sanitized copy.
    std::optional<std::string> full_uri;
    std::optional<std::string> request_path;  // lower-cased when read
    std::optional<std::string> method;        // ASCII lower-cased when read
    std::optional<std::string> route_id;
    std::optional<std::string> user_id;
    std::optional<std::string> session_id;
};

}  // namespace zanthagent::features::file_access

namespace zanthagent::json {
template <>
struct Enum<features::file_access::FileOpenMode> {
    using M = features::file_access::FileOpenMode;
    // The first item of each pair is the text in the JSON, the second the mode it stands for.
    static constexpr std::array variants = {Variant<M>{"Read", M::Read}, Variant<M>{"Write", M::Write},
                                            Variant<M>{"ReadWrite", M::ReadWrite}};
};

template <>
struct Record<features::file_access::FileAccessRequest> {
    using F = features::file_access::FileAccessRequest;
    static constexpr std::string_view name = "FileAccessRequest";
    // Binds each JSON field to its member. The conversions named here are what put the path and
    // the lower-cased texts into the form their consumers expect, so a request built without this
    // record has to apply them itself.
    static constexpr auto fields = std::make_tuple(
        required<util::path::read_normalized_path>("file_path", &F::file_path), required("dir_classification", &F::dir_classification),
        required("mode", &F::mode), optional("stack_trace", &F::stack_trace),
        optional("opener_class", &F::opener_class), optional("remote_address", &F::remote_address),
        optional("full_uri", &F::full_uri),
        optional<util::str::ToLower>("request_path", &F::request_path),
        optional<util::str::ToLowerAscii>("method", &F::method), optional("route_id", &F::route_id),
        optional("user_id", &F::user_id), optional("session_id", &F::session_id));
};
}  // namespace zanthagent::json
