/*
 * Runs an event loop's blocking jobs one at a time on a single thread. submit queues a job and
 * wakes serve, which takes jobs from the front; shutdown raises stopping_, on which serve returns.
 * mu_ guards the queue and the flag.
 */
#include "agent/client/file_pool.h"

#include <pthread.h>

#include <system_error>

#include <asio/execution/context.hpp>
#include <asio/query.hpp>

#include "agent/logging/line_format.h"
#include "util/os_error.h"

namespace zanthagent::agent::client {

namespace {
constexpr const char* kThreadName = "zanth-file-pool";
}  // namespace

asio::execution_context::id FilePool::id;

FilePool::FilePool(asio::execution_context& owner) : asio::execution_context::service(owner) {}

FilePool::~FilePool() { shutdown(); }

FilePool& FilePool::of(const asio::any_io_executor& loop) {
    return asio::use_service<FilePool>(asio::query(loop, asio::execution::context));
}

std::string FilePool::submit(std::unique_ptr<Work> work) {
    std::lock_guard lock(mu_);
    if (stopping_) return "the event loop is shutting down";
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { serve(); });
        } catch (const std::system_error& e) {
            return util::os_error_text(e.code().value());
        }
    }
    // A thread started just above blocks on mu_ until this push is done, so it cannot miss the
    // job.
    queue_.push_back(std::move(work));
    wake_.notify_one();
    return {};
}

void FilePool::serve() {
    logging::set_current_thread_name(kThreadName);
    pthread_setname_np(pthread_self(), kThreadName);
    for (;;) {
        std::unique_ptr<Work> work;
        {
            std::unique_lock lock(mu_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Stopping wins over jobs still queued.
            if (stopping_) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // A job's own fault is handed to its caller; nothing else may end the thread.
        try {
            work->run();
        } catch (...) {
        }
    }
}

void FilePool::shutdown() {
    // Outlives the lock and the join, so dropped jobs are destroyed with mu_ free and the thread
    // gone.
    std::deque<std::unique_ptr<Work>> dropped;
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    // Joined without mu_, which serve needs in order to see stopping_.
    if (thread_.joinable()) thread_.join();
}

}  // namespace zanthagent::agent::client
