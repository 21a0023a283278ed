// Identity of the machine the agent runs on: the container id from a container metadata file when
// the environment names one, else the host name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "agent/logging/logger_delegate.h"
#include "util/result.h"

namespace zanthagent::util::ecs {

struct EcsMetadataFile {
    std::string ContainerID;
};

// `metadata_file` is the value of ECS_CONTAINER_METADATA_FILE as the caller's environment holds it
// (none when unset); a value that is not UTF-8 counts as unset. Never fails: a missing or broken
// metadata file is logged and the host name used, "unknown" when there is none.
std::string get_host_or_container_id(const agent::logging::Logger& logger,
                                     std::optional<std::string_view> metadata_file);

// The "ContainerID" of the metadata file at `path`, or an error text.
Result<std::string, std::string> read_container_id(std::string_view path);

// The host name when the system gives a valid UTF-8 one.
std::optional<std::string> host_name();

}  // namespace zanthagent::util::ecs
