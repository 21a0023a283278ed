/*
 * Turns PEM text into an OpenSSL certificate store and keeps the latest result for the whole
 * process. A request with the same text gets the cached store; different text replaces it, while
 * holders of the old store keep it alive through their shared pointer.
 */
#include "agent/client/root_store.h"

#include <mutex>
#include <string>

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace zanthagent::agent::client::detail {

namespace {

RootStore parse(std::string_view pem) {
    RootStore store(X509_STORE_new(), X509_STORE_free);
    if (!store) return nullptr;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) return nullptr;
    STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    int added = 0;
    // A null stack means nothing could be read, so the loop is skipped and the count stays 0.
    for (int i = 0; infos != nullptr && i < sk_X509_INFO_num(infos); ++i) {
        X509_INFO* info = sk_X509_INFO_value(infos, i);
        // Entries without a certificate, such as a lone key or CRL, are passed over.
        if (info->x509 != nullptr && X509_STORE_add_cert(store.get(), info->x509) == 1) ++added;
    }
    // The store holds its own reference to each added certificate, so the parsed entries can be
    // freed here.
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    return added > 0 ? store : nullptr;
}

}  // namespace

RootStore root_store(std::string_view pem) {
    static std::mutex mu;
    static std::string cached_pem;
    static RootStore cached;
    std::lock_guard lock(mu);
    // A failed parse leaves the cache null, so the next call parses again even for identical text.
    if (!cached || cached_pem != pem) {
        cached = parse(pem);
        cached_pem = pem;
    }
    return cached;
}

bool tls_backend_is_openssl() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info != nullptr && info->ssl_version != nullptr && std::string_view(info->ssl_version).starts_with("OpenSSL/");
}

}  // namespace zanthagent::agent::client::detail
