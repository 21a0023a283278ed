// One inspector judged from several threads at once, as host threads call cmdi_apply.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "cmdi_policy_builders.h"
#include "features/cmdi/inspector.h"

namespace zanthagent::features::cmdi {
namespace {

using namespace testing;

// The line holds four commands: python3, rm, sh and the id inside sh. The five matches are c for
// the compound line, glob for python3, rm, and d for both sh and id. The block needs the path /A
// to be lower-cased to match /a.
TEST(CommandInjectionInspectorThreads, SharedInspectorGivesEqualResults) {
    const auto inspector = CommandInjectionInspector::new_(
        policy({rule("block", "rm", "rm", exact("/a")), rule("report", "glob", "py*"), rule("report", "d")},
               {rule("report", "c")}));
    CommandExeInfo info;
    info.command = "python3 x.py; rm -rf /tmp/y && sh -c 'id'";
    info.path = "/A";
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the vector does not grow, so no lock is needed.
    std::vector<int> agreeing(4, 0);
    for (std::size_t t = 0; t < agreeing.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const auto r = inspector.apply(info);
                agreeing[t] += r.blocked && r.commands.size() == 4 && r.matches.size() == 5;
            }
        });
    }
    // The counts may be read only once the threads have ended.
    for (auto& thread : threads) thread.join();
    for (const int n : agreeing) EXPECT_EQ(n, 200);
}

}  // namespace
}  // namespace zanthagent::features::cmdi
