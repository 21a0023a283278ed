// Replacing a file's content so that readers only ever see a complete document.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace zanthagent::policies {

// The temporary file through which this thread replaces `file`: in the same directory, named
// "." + file name + "-" + process id + "-" + thread id + ".tmp", so no two writes in flight share
// it.
std::filesystem::path temp_file_path_for(const std::filesystem::path& file);

// Removes a file left at `path`, without following a link there or changing any permissions;
// nothing there is success.
std::error_code remove_temp_file(const std::filesystem::path& path);

// Creates `file`'s directory with its ancestors, writes `contents` to a new temporary file there
// (created exclusively, mode 0600, flushed to disk), calls `before_rename` and renames it over
// `file`. A leftover temporary file of the same name is removed first; the temporary file never
// outlives the call. On failure `file` is left as it was.
std::error_code replace_file(const std::filesystem::path& file, std::string_view contents,
                             const std::function<void()>& before_rename);

}  // namespace zanthagent::policies
