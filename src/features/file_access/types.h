// Names the file-access feature shares with its events.
#pragma once

#include <array>
#include <cstdint>

#include "json/record.h"

namespace zanthagent::features::file_access {

// The kind of directory a file lives in, as the host classifies it.
enum class DirectoryClassification : std::uint8_t { System, Framework, Runtime, Temp, Zanth, Home, Unknown };

// Whether a file was opened for reading or for writing.
enum class FileAccessModeInternal : std::uint8_t { Read, Write };

}  // namespace zanthagent::features::file_access

namespace zanthagent::json {

template <>
struct Enum<features::file_access::DirectoryClassification> {
    using D = features::file_access::DirectoryClassification;
    static constexpr std::array variants = {Variant<D>{"System", D::System},   Variant<D>{"Framework", D::Framework},
                                            Variant<D>{"Runtime", D::Runtime}, Variant<D>{"Temp", D::Temp},
                                            Variant<D>{"Zanth", D::Zanth},     Variant<D>{"Home", D::Home},
                                            Variant<D>{"Unknown", D::Unknown}};
};

template <>
struct Enum<features::file_access::FileAccessModeInternal> {
    using M = features::file_access::FileAccessModeInternal;
    static constexpr std::array variants = {Variant<M>{"Read", M::Read}, Variant<M>{"Write", M::Write}};
};

}  // namespace zanthagent::json
