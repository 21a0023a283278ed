// Approved header names and the header step over the shapes in which requests hold headers.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "events/builders.h"
#include "json/read.h"

namespace zanthagent::events::builders {
namespace {

// Checks which header names may be reported with their value and how a request's headers are
// divided. An approved header goes into h with name and value, and another one into summary with
// its name and the size of its value, so num_headers is the sum of both lists. get_header_meta
// builds a fresh result, while get_header_meta_step appends to two vectors that the caller owns.
// The same expectations are run over pairs, maps, structs and tuples.
TEST(ShouldCollectHeader, ApprovedNamesIgnoringCase) {
    for (const char* name :
         {"content-type", "user-agent", "accept", "accept-charset", "accept-encoding", "accept-language",
          "access-control-request-headers", "host", "pragma", "dnt", "upgrade-insecure-requests", "cache-control",
          "connection", "Content-Type", "CONTENT-TYPE", "Host", "DNT", "User-Agent"}) {
        EXPECT_TRUE(should_collect_header(name)) << name;
    }
    // Near misses: the whole name must match, so a blank at either end, a cut-off name or an
    // underscore for the hyphen is refused. Only letter case is ignored.
    for (const char* name : {"", "cookie", "authorization", "x-forwarded-for", "content-type ", " host", "hos",
                             "accept-", "content_type", "h\xc3\xb6st", "\xe2\x84\xaa"}) {
        EXPECT_FALSE(should_collect_header(name)) << name;
    }
}

// Copies the lists into the event's meta record and compares that record's JSON, so a test checks
// order, counts and field names in one string.
std::string meta_json(const HeaderMeta& meta) {
    appsensor::AppSensorEventMeta m;
    m.h = meta.h;
    m.num_headers = meta.num_headers;
    m.summary = meta.summary;
    return json::to_string(m);
}

TEST(HeaderStep, CollectsApprovedAndSizesTheRest) {
    // The Cookie value is one character in two bytes and is expected as size 2, so sizes count
    // bytes. The empty Accept value is still collected. Names keep the case in which they arrived.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"Host", "h"}, {"X-Token", "12345"}, {"CONTENT-TYPE", "text/plain"}, {"Accept", ""}, {"Cookie", "\xc3\xa4"}};
    auto meta = get_header_meta(pairs);
    EXPECT_EQ(meta_json(meta),
              R"({"h":[{"n":"Host","v":"h"},{"n":"CONTENT-TYPE","v":"text/plain"},{"n":"Accept","v":""}],)"
              R"("num_headers":5,"summary":[{"n":"X-Token","s":5},{"n":"Cookie","s":2}]})");
}

TEST(HeaderStep, NoHeadersGivesEmptyListsAndZero) {
    auto meta = get_header_meta(std::vector<std::pair<std::string, std::string>>{});
    // Empty lists are written as [], since they are set; unset meta members would be left out.
    EXPECT_EQ(meta_json(meta), R"({"h":[],"num_headers":0,"summary":[]})");
}

// Has neither first and second nor a tuple interface, so it covers items that can only be taken
// apart as a plain struct.
struct NameValue {
    std::string_view name;
    std::string_view value;
};

TEST(HeaderStep, EverySequenceShapeGivesOnePairPerValue) {
    // A list of names each with several values, and a map from name to values.
    const std::vector<std::pair<std::string, std::vector<std::string>>> listed = {{"Accept", {"a", "b"}},
                                                                                  {"X-A", {"123", "1"}}};
    // The map iterates in name order. Accept sorts before X-A, as in the list, so one expected
    // text serves both.
    const std::map<std::string, std::vector<std::string>> mapped(listed.begin(), listed.end());
    for (const auto& meta : {get_header_meta(listed), get_header_meta(mapped)}) {
        EXPECT_EQ(meta_json(meta),
                  R"({"h":[{"n":"Accept","v":"a"},{"n":"Accept","v":"b"}],"num_headers":4,)"
                  R"("summary":[{"n":"X-A","s":3},{"n":"X-A","s":1}]})");
    }

    // Plain structs and tuples, appended to lists the caller already holds.
    std::vector<appsensor::Header> h = {{"Pragma", "x"}};
    std::vector<appsensor::HeaderSize> sizes;
    get_header_meta_step(h, sizes, std::vector<NameValue>{{"dnt", "1"}, {"x", "yy"}});
    get_header_meta_step(h, sizes, std::vector<std::tuple<std::string, const char*>>{{"Connection", "close"}});
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[1].n, "dnt");
    EXPECT_EQ(h[2].v, "close");
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].s, 2u);
}

}  // namespace
}  // namespace zanthagent::events::builders
