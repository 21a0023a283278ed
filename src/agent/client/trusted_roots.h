// The certificates that service TLS peers are verified against.
#pragma once

#include <string>
#include <string_view>

namespace zanthagent::agent::client {

// The web root certificates built into the library (PEM).
std::string_view builtin_web_roots();

// What a new HTTP client trusts: the built-in roots, plus any root added by a
// test through testing::add_trusted_root_for_tests.
std::string trusted_roots_pem();

namespace testing {

// Lets HTTP clients created afterwards in this process trust `pem` too. Only
// tests call this; no configuration, environment variable or export reaches it.
void add_trusted_root_for_tests(std::string_view pem);
void clear_trusted_roots_for_tests();

}  // namespace testing

}  // namespace zanthagent::agent::client
