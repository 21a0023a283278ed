// Certificates made at test time for the loopback fake service: a CA, a server
// certificate it signs for 127.0.0.1 and localhost, and two that a client must
// refuse (self-signed; CA-signed for another host name).
#pragma once

#include <string>

namespace zanthagent::testing {

struct KeyAndCertificate {
    std::string key_pem;
    std::string certificate_pem;
};

struct TestPki {
    std::string ca_pem;
    KeyAndCertificate server;       // signed by the CA for IP 127.0.0.1 and DNS localhost
    KeyAndCertificate self_signed;  // the same names, signed by its own key
    KeyAndCertificate wrong_host;   // signed by the CA for wrong-host.invalid only
};

// Made once per process.
const TestPki& test_pki();

}  // namespace zanthagent::testing
