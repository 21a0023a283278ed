// The request corpus of the side-by-side inspection benchmark: raw HTTP/1.1 requests, each marked
// benign or with the attack family it carries, and the application-firewall document an agent
// would hand over for each (parameters decoded as a web framework decodes them).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exports/models/request_response.h"

namespace zanthagent::bench {

enum class Kind { Benign, Sqli, Xss };

struct CorpusRequest {
    Kind kind = Kind::Benign;
    std::string label;
    std::string method;
    std::string target;  // path and query, as on the request line
    std::string version;  // "1.1"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::size_t raw_size = 0;  // bytes of the request as sent
};

// Reads the corpus file; throws std::runtime_error naming the line of a malformed entry.
std::vector<CorpusRequest> load_corpus(const std::string& path);

// "+" as space and %XX escapes decoded; a malformed escape is kept as it is.
std::string url_decode(std::string_view text);

// The document a language agent builds for the request: query and form parameters decoded,
// cookies split from the Cookie header, every header, the body and its content type.
exports::ffi::RequestResponseFfi to_document(const CorpusRequest& request);

}  // namespace zanthagent::bench
