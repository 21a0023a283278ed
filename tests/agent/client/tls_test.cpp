/*
 * Tests which server certificates the client accepts, using real TLS connections to a fake
 * service, and which roots it trusts. The connection tests vary the certificate and whether the
 * test CA is trusted, then look at both the client's result and the requests the service saw. The
 * last test works on the root list itself, which is shared by the process and has to be restored
 * after use.
 */
#include <gtest/gtest.h>

#include "client_fixture.h"

namespace zanthagent::agent::client {
namespace {

namespace zt = zanthagent::testing;

using zt::FakeService;
using zt::FakeServiceOptions;
using zt::ServerCertificate;

class TlsTest : public zt::ClientTest {};

TEST_F(TlsTest, ServiceSignedByATrustedRootIsReached) {
    FakeService service;
    const auto client = new_client();
    const auto response = send(client, get(service.https_url() + "/agents/api/v1/apps/a/policies/latest"));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response->status, 200);
    const auto seen = service.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].tls);
}

TEST_F(TlsTest, UntrustedOrMisnamedCertificatesAreRefused) {
    struct Case {
        const char* what;
        ServerCertificate certificate;
        bool trust_test_ca;
    };
    // Each row has one thing wrong. The first two trust the test CA, so the certificate is at
    // fault; the third has a valid certificate and lacks the trust.
    for (const Case& c : {Case{"self-signed", ServerCertificate::SelfSigned, true},
                          Case{"wrong host name", ServerCertificate::WrongHost, true},
                          Case{"test CA not among the built-in roots", ServerCertificate::Valid, false}}) {
        SCOPED_TRACE(c.what);
        FakeService service(FakeServiceOptions{c.certificate});
        const auto client = new_client(c.trust_test_ca);
        const auto response = send(client, get(service.https_url() + "/"));
        ASSERT_FALSE(response);
        EXPECT_FALSE(response.error().message.empty());
        // The refusal must come during the handshake, before any part of the request reaches the
        // service.
        EXPECT_TRUE(service.requests().empty());
    }
}

TEST(BuiltinRoots, HoldTheWebRootsAndOnlyThemUntilATestAddsOne) {
    EXPECT_GT(builtin_web_roots().size(), 10000u);
    EXPECT_TRUE(builtin_web_roots().starts_with("-----BEGIN CERTIFICATE-----"));
    EXPECT_EQ(trusted_roots_pem(), builtin_web_roots());
    client::testing::add_trusted_root_for_tests(FakeService::ca_pem());
    EXPECT_NE(trusted_roots_pem().find(FakeService::ca_pem()), std::string::npos);
    // Clearing removes the added root and leaves the built-in ones, as the comparison below
    // confirms.
    client::testing::clear_trusted_roots_for_tests();
    EXPECT_EQ(trusted_roots_pem(), builtin_web_roots());
}

}  // namespace
}  // namespace zanthagent::agent::client
