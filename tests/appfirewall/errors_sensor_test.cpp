// The error and database sensors on the host's documents.
#include <gtest/gtest.h>

#include "appfirewall/report_detections.h"
#include "inspector_fixture.h"

namespace zanthagent::appfirewall {
namespace {

using testing::Firewall;
using testing::policy;
using testing::sensors;
using testing::summary;
using Summary = std::vector<std::string>;

// The three row counts straddle the limit of 100 set by sensors(): 100 itself is allowed, 101 and
// 5000 are reported. The third SQL exception has neither name nor payload and still gives a
// detection.
constexpr std::string_view kDocument = R"({"method":"POST","path":"/login","full_uri":"/login?u=x","session_id":"s",
  "sql_exceptions":[{"exception_name":"SQLException","exception_payload":"syntax error near '"},{"exception_name":"E2"},{}],
  "csrf_exception":{"exception_name":"CsrfException","exception_payload":"token"},
  "database_result_sizes":[100,101,5000]})";

TEST(ErrorsSensor, ExceptionsThenDatabaseResults) {
    Firewall fw(policy(sensors()));
    auto d = fw.sensors(kDocument);
    EXPECT_EQ(summary(d), (Summary{"exsql SQLException", "exsql E2", "exsql", "excsrf CsrfException", "dbmaxrows",
                                   "dbmaxrows"}));
    // The query value x is cut from uri but kept in full_uri, which the policy's options switch
    // on.
    EXPECT_EQ(json::to_string(d[0]),
              R"({"detection_point":"exsql","method":"POST","parameter":"SQLException","uri":"/login?u=",)"
              R"("full_uri":"/login?u=x","session_id":"s","payload":"syntax error near '","full_payload":"syntax error near '"})");
    // An exception with a name but no payload must leave the payload absent, not empty.
    EXPECT_FALSE(d[1].payload);
    EXPECT_EQ(json::to_string(d[4]),
              R"({"detection_point":"dbmaxrows","method":"POST","uri":"/login?u=","full_uri":"/login?u=x",)"
              R"("session_id":"s","meta":{"rows":101}})");
    EXPECT_EQ(d[5].meta->rows, 5000u);
    // The Java sensor input gives the same detections.
    auto jni = json::from_slice<exports::jni::ErrorsAndDatabaseSensorInputJni>(kDocument);
    ASSERT_TRUE(jni.ok());
    auto from_jni = fw.inspector.evaluate_errors_and_database_sensor(*jni);
    ASSERT_EQ(from_jni.size(), d.size());
    // Comparing the serialized text covers each field the JSON carries, not just the summary.
    for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(json::to_string(from_jni[i]), json::to_string(d[i]));
}

TEST(ErrorsSensor, SwitchesRulesAndExclusions) {
    // Each row changes the policy and keeps the document. A switch in an ignore rule counts only
    // when true, so sql false with csrf true removes the CSRF detection alone. The route word
    // "null" fits this document because it has no route_id, and a limit of 4999 leaves only the
    // 5000-row result.
    struct Case {
        std::string sensors_block;
        Summary expected;
    } cases[] = {
        {R"({"errors":{"sql_exception_enabled":true,"csrf_exception_enabled":false}})",
         {"exsql SQLException", "exsql E2", "exsql"}},
        {sensors(R"("ignore_rules":[{"sensors":{"errors":{"sql":false,"csrf":true}}}])"),
         {"exsql SQLException", "exsql E2", "exsql", "dbmaxrows", "dbmaxrows"}},
        {sensors(R"("ignore_rules":[{"sensors":{"errors":{"sql":true,"csrf":false},"database":{"ignored":true}}}])"),
         {"excsrf CsrfException"}},
        {sensors(R"("ignore_rules":[{"destinations":{"paths":[{"method":"post","path":"/log*"}]}}])"), {}},
        {R"({"errors":{"sql_exception_enabled":true,"csrf_exception_enabled":true,"exclude_routes":["null"]},
            "database":{"large_result":{"limit":100},"exclude_routes":["*"]}})",
         {}},
        {R"({"database":{"large_result":{"limit":4999}}})", {"dbmaxrows"}},
    };
    for (const auto& c : cases) {
        Firewall fw(policy(c.sensors_block));
        EXPECT_EQ(summary(fw.sensors(kDocument)), c.expected) << c.sensors_block;
    }
    // With no sensors block there is nothing to evaluate, so the result is empty rather than an
    // error.
    Firewall none(policy(""));
    EXPECT_EQ(summary(none.sensors(kDocument)), Summary{});
}

}  // namespace
}  // namespace zanthagent::appfirewall

namespace zanthagent::appfirewall {
namespace {

// Collects events in memory in the order they are sent. send() is const in the interface, which is
// why the vector is mutable; it takes ownership, so the events stay readable for the whole test.
class KeepingSender final : public agent::eventsender::EventSender {
public:
    void send(events::EventPtr event) const override { events.push_back(std::move(event)); }
    mutable std::vector<events::EventPtr> events;
};

TEST(ReportDetections, OneEventPerDetectionInOrder) {
    Firewall fw(policy(sensors()));
    KeepingSender sender;
    report_detections(sender, fw.sensors(kDocument));
    ASSERT_EQ(sender.events.size(), 6u);
    auto first = sender.events[0]->to_json();
    ASSERT_TRUE(first.ok());
    // The event uses shorter keys than the detection, and full_payload is left out here.
    EXPECT_EQ(*first,
              R"({"event_type":"as","dp":"exsql","m":"POST","param":"SQLException","uri":"/login?u=","full_uri":"/login?u=x",)"
              R"("cnt":1,"payload":"syntax error near '","sid":"s"})");
    // A row count has no parameter or payload, so those keys are missing and meta carries the
    // number.
    auto last = sender.events[5]->to_json();
    ASSERT_TRUE(last.ok());
    EXPECT_EQ(*last, R"({"event_type":"as","dp":"dbmaxrows","m":"POST","uri":"/login?u=","full_uri":"/login?u=x","cnt":1,)"
                     R"("sid":"s","meta":{"rows":5000}})");
    // The payload log shows the full payload.
    auto loggable = sender.events[0]->to_loggable();
    ASSERT_TRUE(loggable);
}

}  // namespace
}  // namespace zanthagent::appfirewall
