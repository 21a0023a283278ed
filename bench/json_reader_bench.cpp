// The strict reader reading realistic request documents into their records, side by side with
// nlohmann::json::parse of the same bytes: a form POST, a virtual-patch request whose body is a
// JSON text (so a long string full of escaped quotes), and a small GET. Prints how many times faster
// the reader is than nlohmann::json::parse for the first two.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/read.h"
#include "ratio_reporter.h"

namespace {

// Both members are registered as required below, so list entries in the documents have to carry a
// name and a value.
struct Parameter {
    std::string name;
    std::string value;
};

// Every member is optional, so a document that leaves one out can be told apart from one that
// gives an empty value. For example, path_params is present but empty in the request document,
// which differs from not being there.
struct RequestDoc {
    std::optional<std::string> method;
    std::optional<std::uint32_t> status_code;
    std::optional<std::string> path;
    std::optional<std::string> route_id;
    std::optional<std::string> full_uri;
    std::optional<std::string> remote_address;
    std::optional<std::string> session_id;
    std::optional<std::string> user_id;
    std::optional<std::string> user_agent;
    std::optional<std::uint64_t> request_bytes_length;
    std::optional<std::uint64_t> response_bytes_length;
    std::optional<std::vector<Parameter>> query_params;
    std::optional<std::vector<Parameter>> post_params;
    std::optional<std::vector<Parameter>> headers;
    std::optional<std::vector<Parameter>> cookies;
    std::optional<std::vector<Parameter>> path_params;
    std::optional<std::string> request_body;
    std::optional<std::string> content_type;
    std::optional<std::vector<std::uint32_t>> database_result_sizes;
};

// The virtual-patch request of the C interface.
struct PatchesRequestDoc {
    // Serves two documents of very different size, the order with its JSON body and the small GET,
    // so differences between those two benchmarks come from the input and not from the record.
    std::optional<std::string> method;
    std::optional<std::string> path;
    std::optional<std::string> full_uri;
    std::optional<std::string> remote_address;
    std::optional<std::uint64_t> request_bytes_length;
    // The lists are plain vectors registered with defaulted, not optional, so absent and empty
    // look the same to the user of the record. The small GET relies on this: it has headers but no
    // query_params, post_params or cookies.
    std::vector<Parameter> query_params;
    std::vector<Parameter> post_params;
    std::vector<Parameter> headers;
    std::vector<Parameter> cookies;
    std::optional<std::string> request_body;
    std::optional<std::string> content_type;
};

}  // namespace

namespace zanthagent::json {
// The specialisations belong in the reader's namespace and must be seen before from_slice is used
// with these types. That is why the unnamed namespace is closed above and opened again below.
template <>
struct Record<Parameter> {
    static constexpr std::string_view name = "Parameter";
    // Each entry ties a JSON key to a pointer to member. The string is what is matched in the
    // document, and the pointer gives both the place to store the value and its type.
    static constexpr auto fields = std::make_tuple(required("name", &Parameter::name), required("value", &Parameter::value));
};
// The table is written by hand and nothing checks it against the struct. A member added to
// RequestDoc also needs an entry here, or the reader has no way to fill it.
template <>
struct Record<RequestDoc> {
    using R = RequestDoc;
    static constexpr std::string_view name = "RequestDoc";
    static constexpr auto fields = std::make_tuple(
        optional("method", &R::method), optional("status_code", &R::status_code), optional("path", &R::path),
        optional("route_id", &R::route_id), optional("full_uri", &R::full_uri),
        optional("remote_address", &R::remote_address), optional("session_id", &R::session_id),
        optional("user_id", &R::user_id), optional("user_agent", &R::user_agent),
        optional("request_bytes_length", &R::request_bytes_length),
        optional("response_bytes_length", &R::response_bytes_length), optional("query_params", &R::query_params),
        optional("post_params", &R::post_params), optional("headers", &R::headers), optional("cookies", &R::cookies),
        optional("path_params", &R::path_params), optional("request_body", &R::request_body),
        optional("content_type", &R::content_type), optional("database_result_sizes", &R::database_result_sizes));
};
// The choice of helper follows the member's type: optional for the std::optional members,
// defaulted for the plain vectors. Changing a member's type means changing its entry too.
template <>
struct Record<PatchesRequestDoc> {
    using P = PatchesRequestDoc;
    static constexpr std::string_view name = "PatchesRequestDoc";
    static constexpr auto fields = std::make_tuple(
        optional("method", &P::method), optional("path", &P::path), optional("full_uri", &P::full_uri),
        optional("remote_address", &P::remote_address), optional("request_bytes_length", &P::request_bytes_length),
        defaulted("query_params", &P::query_params), defaulted("post_params", &P::post_params),
        defaulted("headers", &P::headers), defaulted("cookies", &P::cookies),
        optional("request_body", &P::request_body), optional("content_type", &P::content_type));
};
}  // namespace zanthagent::json

namespace {

using Pair = std::pair<const char*, const char*>;

// The members of a parameter list: {"name":"...","value":"..."} for each pair, comma-separated.
template <std::size_t N>
void append_parameters(std::string& s, const Pair (&pairs)[N]) {
    // The comma goes before each element except the first, so two pairs give one comma and none
    // trails. Names and values are copied as they are, without escaping, so callers must pass text
    // that is already valid inside a JSON string; a bare quote or backslash would break the
    // document.
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) s += ',';
        s += R"({"name":")";
        s += pairs[i].first;
        s += R"(","value":")";
        s += pairs[i].second;
        s += R"("})";
    }
}

// Built on the first call by the lambda and kept in a static, so callers share one string and the
// reference stays valid for the rest of the program.
const std::string& request_document() {
    static const std::string doc = [] {
        // In raw strings a backslash stays a backslash. The \n in the address is therefore a
        // two-character JSON escape, not a line break, and the quotes inside the items value are
        // escaped for JSON. The reader has to decode these, so it cannot just copy the values.
        std::string s = R"({"method":"POST","status_code":200,"path":"/shop/checkout/confirm",)"
                        R"("route_id":"POST /shop/checkout/confirm","full_uri":"https://shop.example.test/shop/checkout/confirm?step=3&ref=cart&utm_source=newsletter",)"
                        R"("remote_address":"203.0.113.42","session_id":"6f1c2a9e-0d4b-4c1e-9a57-3b2f8e7d6c5a",)"
                        R"("user_id":"customer-84512","user_agent":"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36",)"
                        R"("request_bytes_length":1843,"response_bytes_length":15872,)"
                        R"("query_params":[{"name":"step","value":"3"},{"name":"ref","value":"cart"},{"name":"utm_source","value":"newsletter"}],)"
                        R"("post_params":[{"name":"address","value":"12 Harbour Street, Flat 4\nPortsmouth"},{"name":"card_holder","value":"J. Doe"},)"
                        R"({"name":"comment","value":"Please leave the parcel with the neighbour at number 14 if nobody answers the door."},)"
                        R"({"name":"coupon","value":"WINTER-2026"},{"name":"items","value":"[{\"sku\":\"A-100\",\"qty\":2},{\"sku\":\"B-220\",\"qty\":1}]"}],)"
                        R"("headers":[)";
        const Pair headers[] = {
            {"Host", "shop.example.test"},
            {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8"},
            {"Accept-Language", "en-GB,en;q=0.9,de;q=0.7"},
            {"Accept-Encoding", "gzip, deflate, br"},
            {"Content-Type", "application/x-www-form-urlencoded"},
            {"Origin", "https://shop.example.test"},
            {"Referer", "https://shop.example.test/shop/checkout/address?step=2"},
            {"Connection", "keep-alive"},
            {"Upgrade-Insecure-Requests", "1"},
            {"Sec-Fetch-Dest", "document"},
            {"Sec-Fetch-Mode", "navigate"},
            {"Sec-Fetch-Site", "same-origin"},
            {"Cache-Control", "max-age=0"},
            {"X-Request-Id", "b7e4c1d2-95aa-4f0e-8c3b-2d6a1f9e0b47"},
            {"X-Forwarded-For", "203.0.113.42, 10.0.4.17"},
        };
        append_parameters(s, headers);
        // The array opened by the first literal is closed here. The trailing trace object has no
        // field in RequestDoc, so the reader also meets a nested member that the record does not
        // know.
        s += R"(],"cookies":[{"name":"JSESSIONID","value":"6f1c2a9e0d4b4c1e9a573b2f8e7d6c5a"},{"name":"cart","value":"A-100:2|B-220:1"},)"
             R"({"name":"consent","value":"analytics=0;marketing=0"}],"path_params":[],)"
             R"("request_body":"step=3&address=12+Harbour+Street%2C+Flat+4%0APortsmouth&card_holder=J.+Doe&comment=Please+leave+the+parcel+with+the+neighbour&coupon=WINTER-2026",)"
             R"("content_type":"application/x-www-form-urlencoded","database_result_sizes":[1,3,12,0],"trace":{"span":"a1b2c3","sampled":true}})";
        return s;
    }();
    return doc;
}

// The JSON text of an order an API client posts: about 10 KB, with a few escapes and non-ASCII
// letters of its own.
std::string order_json_text() {
    // The \xC3\xA9 pairs are UTF-8 bytes put straight into the text. A hex escape swallows all hex
    // digits that follow it, so the next character matters: here a space and an m end it. The
    // jug's name is a raw string, so its backslashes remain as JSON escapes.
    static const char* const kNames[] = {"Espresso beans 1 kg", "Caf\xC3\xA9 cr\xC3\xA8me filters",
                                         R"(Milk jug \"Barista\" 350 ml)", "Grinder burr set", "Descaler, 6 pack",
                                         "Tamper 58 mm"};
    std::string s = R"({"order":{"id":"ord-2026-118734","customer":{"id":"customer-84512","name":"J\u00fcrgen M\u00fcller",)"
                    R"("email":"j.mueller@example.test","phone":"+44 20 7946 0958"},"currency":"EUR",)"
                    R"("shipping":{"method":"express","address":{"line1":"12 Harbour Street","line2":"Flat 4",)"
                    R"("city":"Portsmouth","postcode":"PO1 2AB","country":"GB"},)"
                    R"("instructions":"Ring twice.\nLeave with the neighbour at number 14 if nobody answers."},"items":[)";
    // The loop is bounded by size, not by a number of items: it adds whole items until the text
    // has at least 9900 bytes, so the last one may go past that. The closing literal then brings
    // it to about 10 KB.
    for (int i = 0; s.size() < 9900; ++i) {
        if (i > 0) s += ',';
        s += R"({"line":)" + std::to_string(i + 1) + R"(,"sku":"SKU-)" + std::to_string(100200 + i * 7) + R"(","name":")";
        s += kNames[i % 6];
        s += R"(","quantity":)" + std::to_string(1 + i % 4) + R"(,"unit_price":{"amount":")" + std::to_string(3 + i % 40) +
             R"(.95","currency":"EUR"},"tags":["kitchen","coffee"],"gift":)" + (i % 5 == 0 ? "true" : "false") + "}";
    }
    s += R"(],"coupon":null,"notes":"Invoice to the company address.\tVAT id GB123456789","total_items":12}})";
    return s;
}

// A JSON text quoted as a JSON string.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// A virtual-patch request of about 12.9 KB whose body is the order above.
const std::string& json_body_document() {
    static const std::string doc = [] {
        std::string s = R"({"method":"POST","path":"/api/v2/orders","full_uri":"https://shop.example.test/api/v2/orders?validate=true&locale=en-GB",)"
                        R"("remote_address":"203.0.113.42","request_bytes_length":10214,)"
                        R"("query_params":[{"name":"validate","value":"true"},{"name":"locale","value":"en-GB"}],"post_params":[],)"
                        R"("headers":[)";
        const Pair headers[] = {
            {"Host", "shop.example.test"},
            {"Accept", "application/json"},
            {"Accept-Encoding", "gzip, deflate, br"},
            {"Content-Type", "application/json; charset=utf-8"},
            {"Content-Length", "10214"},
            {"User-Agent", "shop-mobile/5.12.0 (Android 14; Pixel 8)"},
            {"Origin", "https://shop.example.test"},
            {"Connection", "keep-alive"},
            {"X-Request-Id", "b7e4c1d2-95aa-4f0e-8c3b-2d6a1f9e0b47"},
            {"X-Forwarded-For", "203.0.113.42, 10.0.4.17"},
        };
        append_parameters(s, headers);
        s += R"(],"cookies":[{"name":"session","value":"6f1c2a9e0d4b4c1e9a573b2f8e7d6c5a"},{"name":"consent","value":"analytics=0;marketing=0"}],)"
             R"("request_body":)";
        // The order is embedded as a string, not as an object, because request_body is a string in
        // the record. Quoting adds a backslash for each quote in the order, which makes the
        // document clearly longer than body and headers together.
        s += quoted(order_json_text());
        s += R"(,"content_type":"application/json; charset=utf-8"})";
        return s;
    }();
    return doc;
}

// The values contain no escapes and there is a single short list, so this case shows the fixed
// cost of a read more than the speed of scanning long strings.
const std::string& small_get_document() {
    static const std::string doc =
        R"({"method":"GET","path":"/static/css/site.css","full_uri":"https://shop.example.test/static/css/site.css",)"
        R"("remote_address":"233.252.0.7","headers":[{"name":"Host","value":"shop.example.test"},{"name":"Accept","value":"text/css"}]})";
    return doc;
}

// The record type is given explicitly, since it cannot be deduced from the text. The result is
// created and destroyed inside the loop, so allocating and freeing its strings and vectors is part
// of the time, as it is for the value in parse_with_nlohmann.
template <class Doc>
void read_into_record(benchmark::State& state, const std::string& doc) {
    for (auto _ : state) {
        auto r = zanthagent::json::from_slice<Doc>(doc);
        // A failed read marks the run as an error with the reader's own message, so a mismatch
        // between document and record does not pass as a fast result.
        if (!r) state.SkipWithError(r.error().to_string().c_str());
        benchmark::DoNotOptimize(r);
    }
    // Called after the loop, with the total over all iterations, from which the library derives
    // bytes per second: 1000 iterations over 5000 bytes count as 5,000,000. The product is
    // unsigned because of size(), hence the cast.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

// Builds a generic value tree, not a record. There is no error branch because this parse reports
// malformed input by throwing.
void parse_with_nlohmann(benchmark::State& state, const std::string& doc) {
    for (auto _ : state) {
        auto v = nlohmann::json::parse(doc);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}

// The document is fetched as an argument, before the timed loop starts, so building it is not
// measured.
void BM_StrictReaderIntoRecord(benchmark::State& state) { read_into_record<RequestDoc>(state, request_document()); }
BENCHMARK(BM_StrictReaderIntoRecord);

void BM_NlohmannParse(benchmark::State& state) { parse_with_nlohmann(state, request_document()); }
BENCHMARK(BM_NlohmannParse);

// Has to use the same document as BM_NlohmannParseJsonBody, because main compares the two.
void BM_StrictReaderJsonBody(benchmark::State& state) { read_into_record<PatchesRequestDoc>(state, json_body_document()); }
BENCHMARK(BM_StrictReaderJsonBody);

void BM_NlohmannParseJsonBody(benchmark::State& state) { parse_with_nlohmann(state, json_body_document()); }
BENCHMARK(BM_NlohmannParseJsonBody);

// Has no nlohmann counterpart, so it appears in the results but not in the ratios at the end.
void BM_StrictReaderSmallGet(benchmark::State& state) { read_into_record<PatchesRequestDoc>(state, small_get_document()); }
BENCHMARK(BM_StrictReaderSmallGet);

}  // namespace

// A hand-written main is needed because the ratios are computed from the reporter after the run.
// The sizes printed first also build the two shared documents. The body size is that of the
// unquoted order, so it is smaller than the space the body takes up in its document.
int main(int argc, char** argv) {
    std::printf("request document: %zu bytes; with a JSON body: %zu bytes (body %zu bytes); small GET: %zu bytes\n",
                request_document().size(), json_body_document().size(), order_json_text().size(),
                small_get_document().size());
    // Initialize has to come before the run, since it reads the benchmark flags from the command
    // line.
    benchmark::Initialize(&argc, argv);
    zanthagent::bench::RatioReporter reporter;
    // Passing the reporter in lets it see the results of the run, so the ratios below can be asked
    // for only afterwards.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The names are the function names as BENCHMARK registers them. Renaming a benchmark means
    // changing its string here, which the compiler does not check.
    const double ratio = reporter.ratio("BM_NlohmannParse", "BM_StrictReaderIntoRecord");
    // The line is printed only for a positive ratio. A run narrowed with --benchmark_filter can
    // leave out one of the two benchmarks, and then there is nothing to compare.
    if (ratio > 0) {
        std::printf("strict reader into record is %.2fx faster than nlohmann::json::parse (goal: at least 4x)\n", ratio);
    }
    const double body_ratio = reporter.ratio("BM_NlohmannParseJsonBody", "BM_StrictReaderJsonBody");
    if (body_ratio > 0) {
        std::printf("with a JSON body: strict reader into record is %.2fx faster than nlohmann::json::parse\n", body_ratio);
    }
    return 0;
}
