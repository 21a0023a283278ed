// Reading a whole document file (configuration, policy cache, preload policies, container
// metadata) before it is parsed. Only a regular file (links followed) of at most 64 MiB is read,
// so a device, a FIFO or a link to /dev/zero can neither block the caller nor fill its memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "util/result.h"

namespace zanthagent::util {

inline constexpr std::size_t kMaxDocumentFileSize = std::size_t{64} << 20;

struct DocumentFileError {
    enum class Kind {
        Open,        // the system refused the open (`os_error`); ENOENT when nothing is there
        Read,        // a read failed (`os_error`)
        NotRegular,  // a directory, device, FIFO or socket
        TooLarge,    // more than kMaxDocumentFileSize bytes
    };
    Kind kind = Kind::Open;
    int os_error = 0;

    // The system's text for Open and Read ("Permission denied (os error 13)"); otherwise the path
    // in double quotes and the cause: "\"/dev/zero\" is not a regular file", "... is larger than
    // 64 MiB".
    std::string describe(const std::filesystem::path& path) const;
};

// The file's whole content. The checks apply to the file that was opened (its descriptor), not
// to a separate look-up of the name. A path holding a NUL names no file: Open with EINVAL.
Result<std::string, DocumentFileError> read_document_file(const std::filesystem::path& path);

}  // namespace zanthagent::util
