// Runs the configuration-file key generation (the body behind the Java method generateHmacKey) in
// a child process with the request given as its argument, or none when there is no argument. Its
// progress lines go to standard output; the answer follows on a line of its own, after "answer=".
#include <cstdio>
#include <string>

#include "exports/internal/bodies.h"
#include "json/read.h"

int main(int argc, char **argv) {
    using namespace zanthagent::exports::internal;
    const std::string request = argc > 1 ? argv[1] : "";
    const MaybeErrorRsp rsp = generate_config_file_hmac_keys(argc > 1 ? input_of(request) : Input{});
    std::printf("answer=%s\n", zanthagent::json::to_string(rsp).c_str());
    return 0;
}
