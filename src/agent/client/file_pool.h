// The file pool of an event loop: one thread that does the loop's blocking file work (reading
// request bodies from files, building diagnostics packages), so that the loop's own thread never
// waits on a disk. It is a service of the loop's io_context: made on first use, its thread started
// on the first job, and stopped when the loop is destroyed, before anything the loop still holds is
// released, so a finishing job never reaches a loop that is already gone.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/error.hpp>
#include <asio/execution_context.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/system_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "agent/client/parking.h"
#include "util/result.h"

namespace zanthagent::agent::client {

class FilePool final : public asio::execution_context::service {
public:
    static asio::execution_context::id id;

    explicit FilePool(asio::execution_context& owner);
    ~FilePool() override;
    FilePool(const FilePool&) = delete;
    FilePool& operator=(const FilePool&) = delete;

    // The pool of the event loop behind `loop`.
    static FilePool& of(const asio::any_io_executor& loop);

    // Runs `job` on the pool's thread, then `done` on `loop` with the job's value, or with the
    // description of a fault the job raised. Jobs run one at a time, in order. Answers the
    // system's text, and runs neither, when the pool's thread cannot be started; a job still
    // queued when the loop is destroyed is dropped without running `done`.
    template <class Job, class Done>
    std::string post(const asio::any_io_executor& loop, Job job, Done done);

    // Runs `job` on the pool's thread and resumes the awaiting coroutine with its value. Fails
    // with the description of a fault of the job, or with the system's text when the pool's
    // thread cannot be started. Cancelling the awaiting coroutine leaves the job to finish on its
    // own, its value discarded. Make the awaitable before awaiting it
    // (`auto reading = pool.run(job); co_await std::move(reading);`): g++ 12
    // destroys a lambda temporary inside a co_await expression wrongly.
    template <class Job>
    asio::awaitable<Result<std::invoke_result_t<Job&>, std::string>> run(Job job);

private:
    struct Work {
        virtual ~Work() = default;
        virtual void run() = 0;
    };

    // Stops the thread once its current job is done; queued jobs are dropped.
    void shutdown() override;
    // Queues `work`, starting the thread on first use; the thread's failure text, or empty.
    std::string submit(std::unique_ptr<Work> work);
    void serve();

    std::mutex mu_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Work>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

template <class Job, class Done>
std::string FilePool::post(const asio::any_io_executor& loop, Job job, Done done) {
    using Value = std::invoke_result_t<Job&>;
    struct Item final : Work {
        Item(Job j, Done d, asio::any_io_executor ex) : job(std::move(j)), done(std::move(d)), loop(std::move(ex)) {}
        void run() override {
            auto outcome = [this]() -> Result<Value, std::string> {
                try {
                    return job();
                } catch (const std::exception& e) {
                    return Err{std::string(e.what())};
                } catch (...) {
                    return Err{std::string("unknown exception")};
                }
            }();
            asio::post(loop, [done = std::move(done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
        }
        Job job;
        Done done;
        // Counts as work of the loop until the item is gone, so a loop run until it has nothing
        // left to do waits for the job.
        asio::any_io_executor loop;
    };
    return submit(std::make_unique<Item>(std::move(job), std::move(done),
                                         asio::prefer(loop, asio::execution::outstanding_work.tracked)));
}

template <class Job>
asio::awaitable<Result<std::invoke_result_t<Job&>, std::string>> FilePool::run(Job job) {
    using Outcome = Result<std::invoke_result_t<Job&>, std::string>;
    // Touched on the loop's thread only: `done` runs there.
    struct Slot {
        std::optional<Outcome> outcome;
        Parking parking;
    };
    auto slot = std::make_shared<Slot>();
    const auto loop = co_await asio::this_coro::executor;
    std::string failure = post(loop, std::move(job), [slot](Outcome outcome) {
        slot->outcome.emplace(std::move(outcome));
        slot->parking.wake();
    });
    if (!failure.empty()) co_return Err{std::move(failure)};
    co_await slot->parking.park(loop);
    if (!slot->outcome) throw asio::system_error(asio::error::operation_aborted);
    co_return std::move(*slot->outcome);
}

}  // namespace zanthagent::agent::client
