/*
 * Creates a small certificate hierarchy in memory with OpenSSL and hands it out as PEM text.
 * make_pki makes the CA first, because its certificate and key are needed to sign two of the three
 * leaf certificates; make_certificate fills in and signs all four. The OpenSSL keys and
 * certificates live only while make_pki runs, and the CA's private key is not part of the result.
 * A failed check throws std::runtime_error out of the first test_pki call, and after a success
 * later calls return the same stored object.
 */
#include "test_pki.h"

#include <memory>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace zanthagent::testing {

namespace {

// The three deleters let unique_ptr release OpenSSL objects through the matching free function,
// also when check throws halfway through.
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Cert = std::unique_ptr<X509, X509Free>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key new_key() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// The value is written in OpenSSL's configuration syntax. The context names the subject and issuer
// certificates, since "hash" is computed from the subject's public key and "keyid" is taken from
// the issuer. X509_add_ext stores a copy, so the local extension is freed here.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// `issuer` and `issuer_key` null: self-signed.
Cert make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, bool ca,
                      const char* subject_alt_names) {
    Cert cert(X509_new());
    check(cert != nullptr, "allocation");
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof serial) == 1, "serial");
    // Clearing the top bit keeps the encoded serial within 16 bytes, because DER puts a zero byte
    // before a positive integer whose first bit is set. A first byte of 0xff becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting an hour in the past tolerates a client clock that runs slightly behind; the end
    // lies seven days ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Zanth Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // Without an issuer the certificate acts as its own signer. The subject must be filled in by
    // now, because the next line copies it as the issuer name.
    X509* signer = issuer != nullptr ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    // Has to come before the extensions: the subject key identifier is a hash of this key.
    X509_set_pubkey(cert.get(), key);
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
    // The CA branch does not read subject_alt_names, so make_pki may pass null there.
    if (ca) {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        add_extension(cert.get(), signer, NID_subject_alt_name, subject_alt_names);
        if (issuer != nullptr) add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers the fields and extensions set above.
    // X509_sign returns the signature's length, or 0 on failure, hence the comparison with zero.
    check(X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0, "signing");
    return cert;
}

// The data pointer belongs to the BIO, so the text is copied out before the caller frees it.
std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(n));
}

std::string certificate_pem(X509* cert) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), cert) == 1, "writing a certificate");
    return bio_text(bio.get());
}

std::string key_pem(EVP_PKEY* key) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // The null cipher and passphrase arguments write the private key unencrypted.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "writing a key");
    return bio_text(bio.get());
}

TestPki make_pki() {
    TestPki pki;
    Key ca_key = new_key();
    Cert ca = make_certificate(ca_key.get(), "Zanth Test CA", nullptr, nullptr, true, nullptr);
    pki.ca_pem = certificate_pem(ca.get());

    // Every leaf gets a fresh key. Both kinds share the same non-CA settings and differ in who
    // signs them and in the authority key identifier, which a self-signed leaf does not get.
    auto leaf = [&](const char* cn, const char* names, bool self_signed) {
        Key key = new_key();
        Cert cert = self_signed ? make_certificate(key.get(), cn, nullptr, nullptr, false, names)
                                : make_certificate(key.get(), cn, ca.get(), ca_key.get(), false, names);
        return KeyAndCertificate{key_pem(key.get()), certificate_pem(cert.get())};
    };
    pki.server = leaf("127.0.0.1", "IP:127.0.0.1,DNS:localhost", false);
    pki.self_signed = leaf("127.0.0.1", "IP:127.0.0.1,DNS:localhost", true);
    // The CA signs this one as well, so its chain verifies and a client has only the host name as
    // grounds to refuse it.
    pki.wrong_host = leaf("wrong-host.invalid", "DNS:wrong-host.invalid", false);
    return pki;
}

}  // namespace

const TestPki& test_pki() {
    // A function-local static is initialised once even when several threads call at the same time;
    // if make_pki throws, the next call tries again.
    static const TestPki pki = make_pki();
    return pki;
}

}  // namespace zanthagent::testing
