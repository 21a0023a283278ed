/*
 * Picks one text that identifies the machine, trying sources in a fixed order: the container id
 * from the metadata file, the host name, then "unknown". The helpers hand their failures back as
 * values, and get_host_or_container_id turns them into a warning and the next choice. The metadata
 * file passes through the size-limited document reader, a UTF-8 check and the JSON decoder before
 * its id is used.
 */
#include "util/ecs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "json/read.h"
#include "util/document_file.h"
#include "util/os_error.h"
#include "util/str.h"

namespace zanthagent::json {
template <>
struct Record<util::ecs::EcsMetadataFile> {
    static constexpr std::string_view name = "EcsMetadataFile";
    static constexpr auto fields = std::make_tuple(required("ContainerID", &util::ecs::EcsMetadataFile::ContainerID));
};
}  // namespace zanthagent::json

namespace zanthagent::util::ecs {

namespace {
constexpr std::string_view kTarget = "zanthagent::util::ecs";
}

Result<std::string, std::string> read_container_id(std::string_view path) {
    std::string p(path);
    struct stat st {};
    // Gives a path that cannot be looked up its own error text; type and size are left to
    // read_document_file.
    if (::stat(p.c_str(), &st) != 0) {
        return Err{"ECS metadata file could not be read: " + os_error_text(errno)};
    }
    auto content = read_document_file(p);
    if (!content) return Err{"Failed to read file: " + content.error().describe(p)};
    if (!str::is_valid_utf8(*content)) return Err{std::string("Failed to read file: stream did not contain valid UTF-8")};
    auto doc = json::from_slice<EcsMetadataFile>(*content);
    if (!doc) return Err{"Failed to decode ECS metadata file: " + doc.error().to_string()};
    return std::move(doc->ContainerID);
}

std::optional<std::string> host_name() {
    char buf[256];
    if (::gethostname(buf, sizeof buf) != 0) return std::nullopt;
    // POSIX leaves open whether a name cut to fit the buffer ends in a NUL. Ending it here keeps
    // the string constructor inside buf, with at most 255 bytes of name.
    buf[sizeof buf - 1] = '\0';
    std::string name(buf);
    if (!str::is_valid_utf8(name)) return std::nullopt;
    return name;
}

std::string get_host_or_container_id(const agent::logging::Logger& logger,
                                     std::optional<std::string_view> metadata_file) {
    using agent::logging::Level;
    if (metadata_file && str::is_valid_utf8(*metadata_file)) {
        logger->log(Level::Info, kTarget, "Found ECS_CONTAINER_METADATA_FILE parameter. Reading container ID from file.");
        auto id = read_container_id(*metadata_file);
        if (id) return std::move(*id);
        // Not returned to the caller: control goes on to the host name below.
        logger->log(Level::Warn, kTarget, "Failed to get container ID: " + id.error());
    }
    if (auto name = host_name()) return std::move(*name);
    return "unknown";
}

}  // namespace zanthagent::util::ecs
