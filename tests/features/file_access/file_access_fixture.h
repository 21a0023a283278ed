// What the file-access tests share: documents read the way the agent reads them, a discovery
// queue whose records can be inspected, and readable outcomes.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "features/file_access/inspector.h"
#include "json/read.h"
#include "policies/file_access.h"
#include "recording_logger.h"

namespace zanthagent::features::file_access {

// Has to sit in the namespace of the type, not in testing, because GoogleTest finds it by
// argument-dependent lookup.
inline void PrintTo(const FileAccessApplyResults& r, std::ostream* os) {
    *os << "{\"" << r.rule_id << "\", " << debug_name(r.action) << ", "
        << (r.mode == FileAccessModeInternal::Read ? "Read" : "Write") << "}";
}

namespace testing {

inline FileAccessRequest open_request(std::string_view json) {
    auto request = json::from_slice<FileAccessRequest>(json);
    // The streamed error is evaluated only when the check fails, so error() is not called on a
    // good request. A failure does not stop the test, which goes on with a default request.
    EXPECT_TRUE(request) << request.error().to_string();
    return request ? std::move(request).value() : FileAccessRequest{};
}

inline policies::file_access::FileAccessPolicy policy(std::string_view json) {
    // Reading takes two steps, JSON text to value and value to policy, and each reports its own
    // failure before an empty policy is returned.
    auto value = json::parse(json);
    if (!value) {
        ADD_FAILURE() << json << ": " << value.error().to_string();
        return {};
    }
    auto decoded = policies::file_access::decode(*value);
    EXPECT_TRUE(decoded) << decoded.error();
    return decoded ? std::move(decoded).value() : policies::file_access::FileAccessPolicy{};
}

inline std::vector<FileAccessApplyResults> outcomes(const FileAccessApplyResultList& list) {
    // Copied into a vector so that tests can compare with a braced list.
    return {list.begin(), list.end()};
}

// An inspector with its own discovery queue.
struct InspectorUnderTest {
    explicit InspectorUnderTest(std::optional<policies::file_access::FileAccessPolicy> p, bool send_discovery = true,
                                std::size_t capacity = kPathDiscoveryCapacity) {
        // The sending end goes to the inspector and the receiving end stays here. The logger is
        // ready by now because member initialisers run before the constructor body.
        auto [tx, rx] = agent::channel::bounded<PathDiscoveryRecord>(capacity);
        discovery = std::move(rx);
        inspector = std::make_unique<FileAccessInspector>(std::move(p), std::move(tx), send_discovery, logger);
    }

    // The records offered so far, as "Read /a/b" lines.
    std::vector<std::string> discovered() {
        std::vector<std::string> out;
        // Reading takes the records out of the queue, so a second call lists only what was offered
        // since the first.
        while (auto record = discovery.try_recv()) {
            out.push_back(std::string(record->mode == FileAccessModeInternal::Read ? "Read " : "Write ") +
                          record->path.original());
        }
        return out;
    }

    std::shared_ptr<zanthagent::testing::RecordingLogger> logger =
        std::make_shared<zanthagent::testing::RecordingLogger>();
    PathDiscoveryReceiver discovery;
    // Declared last and so destroyed first, while the queue's receiver and the logger still exist.
    std::unique_ptr<FileAccessInspector> inspector;
};

}  // namespace testing
}  // namespace zanthagent::features::file_access
