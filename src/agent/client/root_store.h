// The trusted roots parsed once into an OpenSSL certificate store, shared by
// every TLS connection instead of being parsed again for each.
#pragma once

#include <memory>
#include <string_view>

typedef struct x509_store_st X509_STORE;

namespace zanthagent::agent::client::detail {

using RootStore = std::shared_ptr<X509_STORE>;

// The store of `pem`'s certificates; the same store while `pem` is unchanged.
// Null when no certificate could be read.
RootStore root_store(std::string_view pem);

// Whether libcurl's TLS backend is OpenSSL, whose contexts can take the store.
bool tls_backend_is_openssl();

}  // namespace zanthagent::agent::client::detail
