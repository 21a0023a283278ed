// The policy sets the soak run swaps in and the documents its host threads send: an appsensor set
// with its pattern table, virtual patches, command rules, file rules and response headers, in two
// variants; every request-path export gets benign and hostile documents.
#pragma once

#include <string>
#include <vector>

namespace zanthagent::soak {

// The policy set of swap number `n`: even and odd numbers give the two variants, and every
// policy carries `n` as its version, so each swap is a real update.
std::string policy_set(unsigned n, const std::string& file_root);

struct HostCall {
    const char* export_name;
    std::string document;
};

// The documents the host threads cycle through; `file_root` holds the files the file rules name.
std::vector<HostCall> host_calls(const std::string& file_root);

}  // namespace zanthagent::soak
