#include "features/diagnostics/upload_task.h"

#include <gtest/gtest.h>

#include "diagnostics_fixture.h"
#include "service_task_fixture.h"

namespace zanthagent::features::diagnostics {
namespace {

namespace zt = zanthagent::testing;
using agent::logging::Level;
using namespace std::chrono_literals;

class UploadTaskTest : public zt::ServiceTaskTest {
protected:
    // A task with the demo timings, uploading to the loopback service.
    std::unique_ptr<DiagnosticsUploadTask> make(std::shared_ptr<const Diagnostics> diagnostics, unsigned max_attempts) {
        auto client = agent::client::input_rest::InputRestClient::create(
            service_.http_url(), "k1", "app1", "JVMAgent 5.0.2", "00000000-0000-4000-8000-000000000001", executor(),
            logger_);
        auto tuning = UploadTuning::demo();
        tuning.max_attempts = max_attempts;
        return std::make_unique<DiagnosticsUploadTask>(std::move(client.value()), std::move(diagnostics),
                                                       std::move(rx_), tx_, tuning, logger_);
    }

    std::pair<DiagnosticsSender, DiagnosticsReceiver> channel_ = agent::channel::bounded<DiagnosticsPackage>(10);
    DiagnosticsSender tx_ = channel_.first;
    DiagnosticsReceiver rx_ = std::move(channel_.second);
    TempDir temp_;
};

TEST_F(UploadTaskTest, UploadIsRetriedAfterAServerError) {
    service_.on("POST", "/api/v1/app/app1/server_agent/", {zt::ScriptedResponse::answer(500)},
                zt::ScriptedResponse::answer(200));
    auto diagnostics = Diagnostics::new_(kRequested - 1h, config_with_secrets(), std::nullopt,
                                         config::model::internal::Uuid{}, logger_);
    auto archive = diagnostics->build_package(kRequested, temp_.path);
    ASSERT_TRUE(archive.has_value());
    ASSERT_EQ(tx_.try_send(DiagnosticsPackage{*archive, kRequested, 0}), agent::channel::SendStatus::Ok);
    auto task = make(diagnostics, 5);

    ASSERT_TRUE(pass(*task));
    ASSERT_TRUE(pass(*task));
    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target,
              "/api/v1/app/app1/server_agent/00000000-0000-4000-8000-000000000001/diagnostics?batch_id=20210305T140709");
    EXPECT_EQ(requests[1].body, requests[0].body);
    EXPECT_EQ(requests[1].body.substr(0, 2), "\x1f\x8b");
    const auto errors = logged(Level::Error, kTarget);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Package upload failed. Received status code: 500 Internal Server Error: Queued for retry");
    EXPECT_EQ(logged(Level::Info, kTarget).back(), "Package upload succeeded for \"" + archive->string() + "\"");
    EXPECT_TRUE(fs::exists(*archive));
}

TEST_F(UploadTaskTest, GivesUpAfterTheLastAttemptAndDeletesTheArchive) {
    service_.on("POST", "/api/", {}, zt::ScriptedResponse::answer(500));
    const auto archive = temp_.path / "package.tar.gz";
    write_file(archive, "package");
    ASSERT_EQ(tx_.try_send(DiagnosticsPackage{archive, kRequested, 0}), agent::channel::SendStatus::Ok);
    auto task = make(nullptr, 2);
    ASSERT_TRUE(pass(*task));
    ASSERT_TRUE(pass(*task));
    ASSERT_TRUE(pass(*task));  // nothing left: the idle wait
    EXPECT_EQ(service_.requests().size(), 2u);
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_EQ(logged(Level::Error, kTarget).back(),
              "Package upload failed. Received status code: 500 Internal Server Error: Giving up after 2 attempts, "
              "package deleted");
}

TEST_F(UploadTaskTest, QueuedRequestIsBuiltByTheTaskThenUploaded) {
    const auto uuid = config::model::internal::Uuid::new_v4();
    auto diagnostics = Diagnostics::new_(kRequested - 1h, config_with_secrets(), tx_, uuid, logger_);
    ASSERT_TRUE(diagnostics->update_last_requested(kRequested));
    auto task = make(diagnostics, 5);
    ASSERT_TRUE(pass(*task));
    const auto archive = fs::temp_directory_path() / archive_name(kRequested, uuid.to_string());
    const bool built = fs::exists(archive);
    std::error_code ec;
    fs::remove(archive, ec);
    EXPECT_TRUE(built);
    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body.substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(logged(Level::Info, kTarget).back(), "Package upload succeeded for \"" + archive.string() + "\"");
}

}  // namespace
}  // namespace zanthagent::features::diagnostics
