/*
 * Turns a text file of labelled HTTP requests into the request documents the checks take.
 * load_corpus walks the file line by line through a small state machine and completes each entry
 * once its last line is known; to_document then derives path, parameters, cookies and body from
 * one loaded entry. Malformed input throws with its line number or label instead of being skipped,
 * so a damaged corpus cannot quietly shrink a measurement.
 */
#include "http_corpus.h"

#include <fstream>
#include <stdexcept>

#include "agent/client/http.h"


namespace zanthagent::bench {

namespace {

// Also strips a trailing carriage return, though not a leading one. The result is a view into the
// caller's text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

Kind kind_of(std::string_view word, std::size_t line) {
    if (word == "benign") return Kind::Benign;
    if (word == "sqli") return Kind::Sqli;
    if (word == "xss") return Kind::Xss;
    throw std::runtime_error("corpus line " + std::to_string(line) + ": unknown kind " + std::string(word));
}

// `name=value` pairs separated by `separator`; names and values URL-decoded when `decode`.
exports::ffi::Parameters split_pairs(std::string_view text, char separator, bool decode) {
    exports::ffi::Parameters out;
    while (!text.empty()) {
        // Without a further separator `end` is npos, so substr takes the rest and the next line
        // empties `text`, which ends the loop.
        const std::size_t end = text.find(separator);
        std::string_view pair = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Empty pieces are dropped: "a=1&&b=2" gives two pairs. A piece without '=' becomes a name
        // with an empty value.
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        std::string_view name = pair.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        if (decode) {
            // Decoding comes after splitting, so an encoded separator such as %26 stays part of
            // its value.
            out.push_back({url_decode(name), url_decode(value)});
        } else {
            out.push_back({std::string(name), std::string(value)});
        }
    }
    return out;
}

// The first header of that name wins. An absent header and one with an empty value both give an
// empty view; otherwise the view points into `request` and must not outlive it.
std::string_view header(const CorpusRequest& request, std::string_view name) {
    for (const auto& [n, v] : request.headers) {
        if (agent::client::same_header_name(n, name)) return v;
    }
    return {};
}

}  // namespace

std::string url_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            // Two hex digits must follow: "%41" gives 4 * 16 + 1 = 65, 'A'. A cut-off or malformed
            // escape such as "%4" or "%zz" is copied unchanged.
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<CorpusRequest> load_corpus(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read corpus " + path);
    std::vector<CorpusRequest> out;
    enum class State { Preamble, RequestLine, Headers, Body } state = State::Preamble;
    std::string line;
    std::size_t number = 0;
    // Completes the newest entry. The order matters: the body loses its trailing newlines first,
    // then its length goes into a missing Content-Length, and the size is summed last so that it
    // includes that header.
    auto finish = [&] {
        if (out.empty()) return;
        auto& r = out.back();
        while (!r.body.empty() && r.body.back() == '\n') r.body.pop_back();
        if (r.method.empty()) throw std::runtime_error("corpus entry " + r.label + " has no request line");
        if (!r.body.empty() && header(r, "Content-Length").empty()) {
            r.headers.emplace_back("Content-Length", std::to_string(r.body.size()));
        }
        r.raw_size = r.method.size() + r.target.size() + 11 + r.body.size() + 2;
        // The four extra bytes are the colon, the space and the line ending of each header.
        for (const auto& [n, v] : r.headers) r.raw_size += n.size() + v.size() + 4;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Tested before the state is looked at, so a body line that begins with this marker starts
        // a new entry too.
        if (line.starts_with("=== ")) {
            // Must run before the push below, because it works on out.back().
            finish();
            std::string_view rest = std::string_view(line).substr(4);
            const std::size_t space = rest.find(' ');
            CorpusRequest r;
            r.kind = kind_of(rest.substr(0, space), number);
            r.label = space == std::string_view::npos ? "" : std::string(trim(rest.substr(space + 1)));
            out.push_back(std::move(r));
            state = State::RequestLine;
            continue;
        }
        switch (state) {
            case State::Preamble:
                if (!line.empty() && line[0] != '#') {
                    throw std::runtime_error("corpus line " + std::to_string(number) + ": text before the first entry");
                }
                break;
            case State::RequestLine: {
                if (line.empty()) break;
                const std::size_t a = line.find(' ');
                const std::size_t b = line.rfind(' ');
                // The first and last spaces delimit the target, which may itself contain spaces:
                // "GET /a b HTTP/1.1" gives "GET", "/a b" and "1.1". With a single space, `a` and
                // `b` are equal and the line is rejected.
                if (a == std::string::npos || b == a || line.compare(b + 1, 5, "HTTP/") != 0) {
                    throw std::runtime_error("corpus line " + std::to_string(number) + ": bad request line");
                }
                auto& r = out.back();
                r.method = line.substr(0, a);
                r.target = line.substr(a + 1, b - a - 1);
                r.version = line.substr(b + 6);
                state = State::Headers;
                break;
            }
            case State::Headers: {
                if (line.empty()) {
                    state = State::Body;
                    break;
                }
                const std::size_t colon = line.find(':');
                if (colon == std::string::npos || colon == 0) {
                    throw std::runtime_error("corpus line " + std::to_string(number) + ": bad header line");
                }
                out.back().headers.emplace_back(line.substr(0, colon), std::string(trim(std::string_view(line).substr(colon + 1))));
                break;
            }
            case State::Body:
                // getline removed the newline, so it is put back; finish drops those at the end of
                // the body.
                out.back().body += line;
                out.back().body += '\n';
                break;
        }
    }
    // The last entry has no marker after it to complete it.
    finish();
    return out;
}

exports::ffi::RequestResponseFfi to_document(const CorpusRequest& request) {
    exports::ffi::RequestResponseFfi doc;
    const std::size_t question = request.target.find('?');
    doc.method = request.method;
    // Without a '?' the position is npos and the whole target is the path. The path is decoded
    // here, while full_uri keeps the target as sent.
    doc.path = url_decode(std::string_view(request.target).substr(0, question));
    doc.full_uri = "https://" + std::string(header(request, "Host")) + request.target;
    doc.remote_address = "203.0.113.45";
    doc.status_code = 200;
    doc.request_bytes_length = request.raw_size;
    doc.response_bytes_length = 3072;
    if (auto ua = header(request, "User-Agent"); !ua.empty()) doc.user_agent = std::string(ua);
    doc.query_params = question == std::string::npos
                           ? exports::ffi::Parameters{}
                           : split_pairs(std::string_view(request.target).substr(question + 1), '&', true);
    // Makes the list present even when the request has no headers; post_params gets the same
    // treatment below.
    doc.headers.emplace();
    for (const auto& [n, v] : request.headers) doc.headers->push_back({n, v});
    // Cookie values are handed over as sent: frameworks do not URL-decode them.
    doc.cookies = split_pairs(header(request, "Cookie"), ';', false);
    const std::string_view type = header(request, "Content-Type");
    doc.post_params.emplace();
    // A prefix test, so a charset parameter after the type is accepted. A form body is passed on
    // twice, as decoded parameters here and unchanged as request_body.
    if (type.starts_with("application/x-www-form-urlencoded")) doc.post_params = split_pairs(request.body, '&', true);
    if (!request.body.empty()) {
        doc.request_body = request.body;
        doc.content_type = std::string(type);
    }
    return doc;
}

}  // namespace zanthagent::bench
