/*
 * Decodes a file-access policy by handing the untyped value to the shared document reader.
 */
#include "policies/file_access.h"

#include "policies/document.h"

namespace zanthagent::policies::file_access {

Result<FileAccessPolicy, std::string> decode(const nlohmann::json& value) {
    return read_document<FileAccessPolicy>(value);
}

}  // namespace zanthagent::policies::file_access
