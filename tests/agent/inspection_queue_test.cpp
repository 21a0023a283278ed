// The host side of the queues to the background thread: the inspection record copied from either
// request document, and offers that drop instead of waiting, also from many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "agent/eventsender/event_sender.h"
#include "agent/queue_offers.h"
#include "events/appconfig.h"
#include "recording_logger.h"

namespace zanthagent::agent {
namespace {

using logging::Level;
using testing::RecordingLogger;

// Exercises the copying of request documents into inspection records and the offers into bounded
// queues, with the test holding the receiving end. Nothing drains a queue while offers run, so its
// fill level is exact once the offering threads have joined. In these cases an offer answers
// nullopt both when it queued its value and when it dropped it for lack of room; a text comes back
// for a closed channel. For inspections that text also depends on an atomic flag shared by the
// offering threads. Header lists are flattened to name and value pairs so that order and repeated
// names can be compared.
std::vector<std::pair<std::string, std::string>> pairs(const Parameters& parameters) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : parameters) out.emplace_back(p.name, p.value);
    return out;
}

TEST(InspectionRecord, CopiesEitherDocumentPairByPair) {
    exports::ffi::RequestResponseFfi c;
    c.method = "POST";
    c.path = "/login";
    c.remote_address = "10.0.0.1";
    c.status_code = 404;
    c.request_bytes_length = 12;
    c.headers = exports::ffi::Parameters{{"a", "1"}, {"b", "2"}, {"a", "3"}};
    c.content_type = "text/html";
    const InspectionRecord from_c = InspectionRecord::from(c);
    EXPECT_EQ(from_c.method, "POST");
    EXPECT_EQ(from_c.path, "/login");
    EXPECT_EQ(from_c.remote_address, "10.0.0.1");
    EXPECT_EQ(from_c.status_code, 404u);
    EXPECT_EQ(from_c.request_bytes_length, 12u);
    EXPECT_FALSE(from_c.response_bytes_length);
    // The repeated name "a" keeps both its values in their places instead of being merged.
    // decltype(pairs({})) only names the vector type without running the call, and the outer
    // parentheses keep the macro from splitting its arguments at the commas in the braces.
    EXPECT_EQ(pairs(from_c.headers), (decltype(pairs({})){{"a", "1"}, {"b", "2"}, {"a", "3"}}));
    EXPECT_TRUE(from_c.query_params.empty() && from_c.cookies.empty() && from_c.post_params.empty() &&
                from_c.path_params.empty());

    exports::jni::RequestResponseJni j;
    j.remote_addr = "::1";
    j.session_id = "s";
    // Covers two values, none and one: "x" gives two pairs, "a" with its empty list gives none,
    // and "b" gives one. The expected result has "b" before "x" although "x" is written first
    // here.
    j.headers = exports::jni::ParameterMap{{"x", {"2", "1"}}, {"a", {}}, {"b", {"only"}}};
    const InspectionRecord from_j = InspectionRecord::from(j);
    EXPECT_EQ(from_j.remote_address, "::1");
    EXPECT_EQ(from_j.session_id, "s");
    // One pair per value, the values of a name in their order.
    EXPECT_EQ(pairs(from_j.headers), (decltype(pairs({})){{"b", "only"}, {"x", "2"}, {"x", "1"}}));

    // A document the caller gives up is moved into the same record.
    const InspectionRecord moved_c = InspectionRecord::from(exports::ffi::RequestResponseFfi(c));
    // The temporary is a copy of j, so from receives an rvalue while j itself stays intact.
    const InspectionRecord moved_j = InspectionRecord::from(exports::jni::RequestResponseJni(j));
    // Pairs of addresses let one loop body compare both kinds of document without copying a
    // record.
    for (auto [copied, moved] : {std::pair{&from_c, &moved_c}, std::pair{&from_j, &moved_j}}) {
        EXPECT_EQ(std::tie(copied->method, copied->path, copied->remote_address, copied->session_id, copied->status_code,
                           copied->request_bytes_length),
                  std::tie(moved->method, moved->path, moved->remote_address, moved->session_id, moved->status_code,
                           moved->request_bytes_length));
        EXPECT_EQ(pairs(copied->headers), pairs(moved->headers));
    }
}

// A nullopt argument leaves that field absent, which is what selects the shorter drop message in
// the full queue test.
InspectionRecord request(std::optional<std::string> method, std::optional<std::string> path) {
    InspectionRecord record;
    record.method = std::move(method);
    record.path = std::move(path);
    return record;
}

TEST(OfferInspection, AFullQueueDropsWithADebugLineAndAnswersNothing) {
    auto [tx, rx] = channel::bounded<InspectionRecord>(kInspectionQueueCapacity);
    std::atomic<bool> once{true};
    RecordingLogger logger;
    for (std::size_t i = 0; i < kInspectionQueueCapacity; ++i) {
        // The numbered paths give each record an identity, so the receive at the end can tell
        // which records stayed. Offers that found room must log nothing.
        ASSERT_EQ(offer_inspection(tx, request("GET", "/" + std::to_string(i)), once, logger), std::nullopt);
    }
    EXPECT_TRUE(logger.records().empty());

    EXPECT_EQ(offer_inspection(tx, request("GET", "/x"), once, logger), std::nullopt);
    // With either the method or the path absent, the line leaves out the whole request part
    // instead of printing half of it.
    EXPECT_EQ(offer_inspection(tx, request(std::nullopt, "/x"), once, logger), std::nullopt);
    EXPECT_EQ(offer_inspection(tx, request("GET", std::nullopt), once, logger), std::nullopt);
    // At Info the debug line is filtered out, yet the offer into the full queue answers the same
    // as before.
    RecordingLogger quiet(Level::Info);
    EXPECT_EQ(offer_inspection(tx, request("GET", "/x"), once, quiet), std::nullopt);

    const auto records = logger.records();
    // Four offers were dropped, but the last one went to the quiet logger, so three lines remain
    // here. The assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, Level::Debug);
    EXPECT_EQ(records[0].target, "zanthagent::agent");
    EXPECT_EQ(records[0].message, "Dropping event for request GET /x, request/response inspection queue was full");
    EXPECT_EQ(records[1].message, "Dropping event, request/response inspection queue was full");
    EXPECT_EQ(records[2].message, "Dropping event, request/response inspection queue was full");
    EXPECT_TRUE(quiet.records().empty());
    EXPECT_EQ(rx.size(), kInspectionQueueCapacity);
    EXPECT_EQ(rx.try_recv()->path, "/0") << "the queue keeps the oldest";
}

TEST(OfferSanitizedEvents, FullDropsSilentlyClosedNamesTheLastValue) {
    auto [tx, rx] = channel::bounded<nlohmann::json>(2);
    EXPECT_EQ(offer_sanitized_events(tx, {}), std::nullopt);
    // Four values meet a capacity of 2: the values 1 and 2 are queued, while 3 and the object are
    // dropped without a report.
    EXPECT_EQ(offer_sanitized_events(tx, {1, 2, 3, nlohmann::json{{"k", "v"}}}), std::nullopt);
    EXPECT_EQ(rx.try_recv(), nlohmann::json(1));
    EXPECT_EQ(rx.try_recv(), nlohmann::json(2));
    // Both values have been taken out before closing, so the next offer fails because the channel
    // is closed and not because it is full.
    rx.close();
    // Two values are lost but one text comes back, showing only the last of them as JSON, hence
    // the quotes around it.
    EXPECT_EQ(offer_sanitized_events(tx, {nlohmann::json{{"z", 1}, {"a", {1, 2}}}, "last"}),
              R"(Failed to enqueue event for sending: "last")");
}

// Host threads offering inspections and events while both queues are full, then after the
// background side is gone: nobody waits, nothing beyond the capacity is held.
TEST(Offers, ConcurrentOffersIntoFullQueuesNeverWait) {
    // Info keeps the debug line of each dropped inspection out of the recorder, which would
    // otherwise collect thousands of them.
    auto logger = std::make_shared<RecordingLogger>(Level::Info);
    auto [inspect_tx, inspect_rx] = channel::bounded<InspectionRecord>(kInspectionQueueCapacity);
    auto [event_tx, event_rx] = channel::bounded<events::EventPtr>(kEventQueueCapacity);
    eventsender::RefactoredEventSender events(std::move(event_tx), "key", logger);
    // Stays true until a closed channel has been reported. Drops in the first round must leave it
    // set, or the second round would have nothing to report.
    std::atomic<bool> once{true};

    constexpr int kThreads = 8;
    constexpr int kOffers = 400;
    std::atomic<int> closed_reports{0};
    auto offer_all = [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // Each thread owns its copy of the inspection sender and its clone of the event
            // sender. The flag, the logger and the counter are shared by reference, which holds
            // because offer_all joins the threads before it returns. The index t is captured by
            // value because the loop goes on changing it.
            threads.emplace_back([&, t, sender = inspect_tx, events = events.clone()]() mutable {
                // Built by appending: g++ 12 at -O3 warns of a false overflow in "/" + std::to_string(t).
                std::string path = "/";
                path += std::to_string(t);
                for (int i = 0; i < kOffers; ++i) {
                    if (offer_inspection(sender, request("GET", path), once, *logger)) {
                        ++closed_reports;
                    }
                    events.send(std::make_unique<events::appconfig::AppConfigSettingEvent>("n", true));
                }
            });
        }
        for (auto& thread : threads) thread.join();
    };

    offer_all();
    // One round makes 8 x 400 = 3200 offers to each queue, so these equalities need capacities of
    // at most 3200.
    EXPECT_EQ(inspect_rx.size(), kInspectionQueueCapacity);
    EXPECT_EQ(event_rx.size(), kEventQueueCapacity);
    EXPECT_EQ(closed_reports.load(), 0);

    inspect_rx.close();
    event_rx.close();
    offer_all();
    // Reported at least once; threads that met the closing together may each have reported it.
    EXPECT_GE(closed_reports.load(), 1);
    // A thread that has reported finds the flag cleared on its later offers, so 3200 offers give
    // at most 8 reports.
    EXPECT_LE(closed_reports.load(), kThreads);
    // The channel is still closed, but its one-time report has been used up, so this offer answers
    // nothing.
    EXPECT_EQ(offer_inspection(inspect_tx, request("GET", "/"), once, *logger), std::nullopt);
}

}  // namespace
}  // namespace zanthagent::agent
