/*
 * Drives DiagnosticsUploadTask against a scripted loopback service and checks the requests
 * received, the messages logged and what becomes of the archive. A test queues a package in one of
 * two ways: with the archive already made, through tx_, or as a bare request through
 * update_last_requested, which leaves the building to the task. make then hands the receiving end
 * of that queue to the task, and every pass handles at most one package, building it if needed and
 * trying one upload. A package whose upload failed goes back to the queue for a later pass until
 * its attempts run out.
 */
#include "features/diagnostics/upload_task.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>

#include "diagnostics_fixture.h"
#include "service_task_fixture.h"

namespace zanthagent::features::diagnostics {
namespace {

namespace zt = zanthagent::testing;
using agent::logging::Level;
using namespace std::chrono_literals;

// Holds the queue, the temporary directory and the saved TMPDIR that the tests share; the service,
// the logger and the executor come from the base class.
class UploadTaskTest : public zt::ServiceTaskTest {
protected:
    // A task with the demo timings, uploading to the loopback service.
    std::unique_ptr<DiagnosticsUploadTask> make(std::shared_ptr<const Diagnostics> diagnostics, unsigned max_attempts) {
        // The application id and agent uuid given here reappear in the request path that the tests
        // compare.
        auto client = agent::client::input_rest::InputRestClient::create(
            service_.http_url(), "k1", "app1", "JVMAgent 5.0.2", "00000000-0000-4000-8000-000000000001", executor(),
            logger_);
        auto tuning = UploadTuning::demo();
        // Set per test, so that giving up can be reached after few passes.
        tuning.max_attempts = max_attempts;
        // rx_ is moved into the task, so a test can call make only once.
        return std::make_unique<DiagnosticsUploadTask>(std::move(client.value()), std::move(diagnostics),
                                                       std::move(rx_), tx_, tuning, logger_);
    }

    // Packages built from queued requests go to the system's temporary directory: the test's own.
    void use_own_temp_dir() {
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // that getenv returned.
        const char* was = std::getenv("TMPDIR");
        if (was != nullptr) tmpdir_was_ = was;
        ::setenv("TMPDIR", temp_.path.c_str(), 1);
    }
    // Tells a variable that was unset from one that had a value, so later tests in the process
    // find the environment as it was. This body runs before temp_ is destroyed, so TMPDIR no
    // longer names the directory when it is removed.
    ~UploadTaskTest() override {
        if (tmpdir_was_) ::setenv("TMPDIR", tmpdir_was_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

    // Must stay declared before tx_ and rx_: members are initialised in declaration order, and
    // both are taken from this pair.
    std::pair<DiagnosticsSender, DiagnosticsReceiver> channel_ = agent::channel::bounded<DiagnosticsPackage>(10);
    DiagnosticsSender tx_ = channel_.first;
    DiagnosticsReceiver rx_ = std::move(channel_.second);
    TempDir temp_;
    std::optional<std::string> tmpdir_was_;
};

// Bytes the calling thread has read through read() and its kin, where the kernel counts them.
std::optional<std::uint64_t> thread_read_bytes() {
    // The file holds lines of a name and a number, such as "rchar: 1234", which the loop reads in
    // pairs. A missing file or counter ends it with nullopt.
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return std::nullopt;
}

TEST_F(UploadTaskTest, UploadIsRetriedAfterAServerError) {
    // The list is answered in order, then the last argument takes over: the first POST gets 500,
    // later ones 200.
    service_.on("POST", "/api/v1/app/app1/server_agent/", {zt::ScriptedResponse::answer(500)},
                zt::ScriptedResponse::answer(200));
    auto diagnostics = Diagnostics::new_(kRequested - 1h, config_with_secrets(), std::nullopt,
                                         config::model::internal::Uuid{}, logger_);
    auto archive = diagnostics->build_package(kRequested, temp_.path);
    ASSERT_TRUE(archive.has_value());
    // The archive path is filled in, so the task uploads this file without building anything.
    ASSERT_EQ(tx_.try_send(DiagnosticsPackage{*archive, kRequested, 0}), agent::channel::SendStatus::Ok);
    auto task = make(diagnostics, 5);

    // The first pass meets the 500 and queues the package again; the second takes it up and
    // succeeds.
    ASSERT_TRUE(pass(*task));
    ASSERT_TRUE(pass(*task));
    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The batch id is the request's time in UTC to the second, the same form as in the archive's
    // name.
    EXPECT_EQ(requests[0].target,
              "/api/v1/app/app1/server_agent/00000000-0000-4000-8000-000000000001/diagnostics?batch_id=20210305T140709");
    // The retry must send the archive from its first byte again, not from where the failed attempt
    // stopped reading.
    EXPECT_EQ(requests[1].body, requests[0].body);
    // The two bytes that begin every gzip stream.
    EXPECT_EQ(requests[1].body.substr(0, 2), "\x1f\x8b");
    const auto errors = logged(Level::Error, kTarget);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Package upload failed. Received status code: 500 Internal Server Error: Queued for retry");
    EXPECT_EQ(logged(Level::Info, kTarget).back(), "Package upload succeeded for \"" + archive->string() + "\"");
    // A successful upload leaves the archive on disk; only giving up deletes it, as the next test
    // shows.
    EXPECT_TRUE(fs::exists(*archive));
}

TEST_F(UploadTaskTest, GivesUpAfterTheLastAttemptAndDeletesTheArchive) {
    // With an empty list, every POST is answered with 500.
    service_.on("POST", "/api/", {}, zt::ScriptedResponse::answer(500));
    const auto archive = temp_.path / "package.tar.gz";
    write_file(archive, "package");
    ASSERT_EQ(tx_.try_send(DiagnosticsPackage{archive, kRequested, 0}), agent::channel::SendStatus::Ok);
    // No Diagnostics is needed, since the queued package already has its archive. Two attempts are
    // allowed: the first pass queues it again, the second gives up.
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
    // The archive goes to the system's shared temporary directory here, so a random uuid keeps its
    // name from meeting an existing file and getting a number.
    const auto uuid = config::model::internal::Uuid::new_v4();
    // Diagnostics gets the sending end of the queue that the task reads, which is how its request
    // reaches the task.
    auto diagnostics = Diagnostics::new_(kRequested - 1h, config_with_secrets(), tx_, uuid, logger_);
    ASSERT_TRUE(diagnostics->update_last_requested(kRequested));
    auto task = make(diagnostics, 5);
    ASSERT_TRUE(pass(*task));
    const auto archive = fs::temp_directory_path() / archive_name(kRequested, uuid.to_string());
    // Existence is noted and the file removed before the checks, so a failing one leaves nothing
    // behind in the shared directory.
    const bool built = fs::exists(archive);
    std::error_code ec;
    fs::remove(archive, ec);
    EXPECT_TRUE(built);
    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body.substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(logged(Level::Info, kTarget).back(), "Package upload succeeded for \"" + archive.string() + "\"");
}

// Requests whose times differ by less than a second are both built and uploaded, under the same
// one-second batch id.
TEST_F(UploadTaskTest, TwoRequestsInOneSecondAreBothUploaded) {
    // Must come before the passes, since the build picks its directory then; the exact names
    // below, one without a number, need a directory with no earlier archives.
    use_own_temp_dir();
    const auto uuid = config::model::internal::Uuid::new_v4();
    auto diagnostics = Diagnostics::new_(kRequested - 1h, config_with_secrets(), tx_, uuid, logger_);
    // 14:07:09.100 and 14:07:09.600: the second is strictly later, so both are queued, yet both
    // shorten to 20210305T140709.
    ASSERT_TRUE(diagnostics->update_last_requested(kRequested + 100ms));
    ASSERT_TRUE(diagnostics->update_last_requested(kRequested + 600ms));
    auto task = make(diagnostics, 5);
    ASSERT_TRUE(pass(*task));
    ASSERT_TRUE(pass(*task));
    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.target, "/api/v1/app/app1/server_agent/00000000-0000-4000-8000-000000000001/diagnostics"
                                  "?batch_id=20210305T140709");
        EXPECT_EQ(request.body.substr(0, 2), "\x1f\x8b");
    }
    // Both requests are logged when queued, before the task runs. The first archive is still there
    // after its upload, so the second build takes the name with number 1.
    EXPECT_EQ(logged(Level::Info, kTarget),
              (std::vector<std::string>{
                  "New diagnostics package request received, generating package",
                  "New diagnostics package request received, generating package",
                  "Successfully created diagnostics package at " + (temp_.path / archive_name(kRequested, uuid.to_string())).string(),
                  "Package upload succeeded for \"" + (temp_.path / archive_name(kRequested, uuid.to_string())).string() + "\"",
                  "Successfully created diagnostics package at " + (temp_.path / archive_name(kRequested, uuid.to_string(), 1)).string(),
                  "Package upload succeeded for \"" + (temp_.path / archive_name(kRequested, uuid.to_string(), 1)).string() + "\"",
              }));
    EXPECT_TRUE(logged(Level::Error, kTarget).empty());
}

// A service that writes the response's body apart from its head: the body is let arrive, so the
// next upload goes out on the same connection.
TEST_F(UploadTaskTest, UploadsKeepTheirConnectionWhenTheBodyComesApart) {
    // Head and body are sent 5 ms apart, so the body is still outstanding when the status is
    // known.
    service_.on("POST", "/api/", {}, zt::ScriptedResponse::body_apart(200, R"({"status":"stored"})", 5ms));
    const fs::path archives[] = {temp_.path / "first.tar.gz", temp_.path / "second.tar.gz"};
    for (const auto& archive : archives) {
        write_file(archive, "package");
        ASSERT_EQ(tx_.try_send(DiagnosticsPackage{archive, kRequested, 0}), agent::channel::SendStatus::Ok);
    }
    auto task = make(nullptr, 5);
    ASSERT_TRUE(pass(*task));
    ASSERT_TRUE(pass(*task));
    EXPECT_EQ(service_.requests().size(), 2u);
    // A connection can carry the next request only once the previous response has been read to its
    // end; dropping it at the status would show as 2 here.
    EXPECT_EQ(service_.connections(), 1u);
    EXPECT_EQ(logged(Level::Info, kTarget).back(), "Package upload succeeded for \"" + archives[1].string() + "\"");
    EXPECT_TRUE(logged(Level::Error, kTarget).empty());
}

// The package is built, opened and streamed by the file pool: the loop's thread (the test's own,
// which runs the loop) reads next to none of its bytes.
TEST_F(UploadTaskTest, TheLoopThreadReadsNoneOfThePackage) {
    if (!thread_read_bytes()) GTEST_SKIP() << "the kernel keeps no per-thread read counts";
    use_own_temp_dir();
    // An incompressible log file: the package is as large as it is.
    std::string noise(std::size_t{2} << 20, '\0');
    // A fixed seed gives the same bytes on every run, and random bytes do not compress, so the 2
    // MiB log stays at least that large in the archive.
    std::mt19937_64 random(7);
    for (auto& c : noise) c = static_cast<char>(random());
    write_file(temp_.path / "logs" / "agent.log", noise);
    auto config = config_with_secrets();
    config.log_config.dir = temp_.path / "logs";
    auto diagnostics = Diagnostics::new_(kRequested - 1h, config, tx_, config::model::internal::Uuid::new_v4(), logger_);
    ASSERT_TRUE(diagnostics->update_last_requested(kRequested));
    auto task = make(diagnostics, 5);

    // Taken right before the pass and compared right after, so the reads of the set-up above do
    // not count.
    const std::uint64_t before = *thread_read_bytes();
    ASSERT_TRUE(pass(*task));
    const std::uint64_t read_here = *thread_read_bytes() - before;
    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Shows that the whole log went out; otherwise a low read count would prove nothing.
    EXPECT_GT(requests[0].body.size(), noise.size());
    // A sixteenth of 2 MiB is 128 KiB: room for the thread's other reads, including those of the
    // counter file, but far below one reading of the package.
    EXPECT_LT(read_here, noise.size() / 16);
}

}  // namespace
}  // namespace zanthagent::features::diagnostics
