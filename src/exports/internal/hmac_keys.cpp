// generate_config_file_hmac_keys: new HMAC keys for the applications of the configuration file.
#include <cstdio>
#include <string>

#include "exports/internal/bodies.h"

namespace zanthagent::exports::internal {

MaybeErrorRsp generate_config_file_hmac_keys(Input request) {
    if (request.is_null()) return {"create agent request was null"};
    auto req = json::from_slice<CreateAgentReq>(request.text());
    if (!req) return {"Failed to deserialize the create agent request: " + req.error().to_string()};
    // Finding and rewriting the file needs the configuration builder, which this build does not
    // have: reported on standard output like every other configuration problem here.
    const std::string line =
        "Failed to generate an HMAC key: the configuration builder is not part of this build of the library\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return {};
}

}  // namespace zanthagent::exports::internal
