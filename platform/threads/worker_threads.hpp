#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/threads/thread.hpp"

namespace glyphmill::threads {

// The processors this thread may run on (its affinity mask, not the machine's count), at least 1.
std::size_t availableProcessors();

// Calls work(i) once for every i below `count`, on up to `threads` threads counting the calling
// one, which takes part. Indices are handed out in order. If calls throw, the exception of the
// lowest failing index is rethrown once every call has returned; no index starts after a failure
// is known. With one thread it is a plain loop on the calling thread. (One step of a StepRun.)
void forEachIndex(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work);

class IndexRun;

// Threads made once, before their work is known, and made by a thread of their own, so that
// making them is off the path that waits for the work; then given jobs one at a time. A job
// runs as forEachIndex runs its calls (in order, the earliest failure rethrown), but the caller
// may go on with something else after start() and take part only at finish(). Where fewer
// threads can be had, fewer do the work.
class WorkerPool {
public:
    // `threads` counts the caller: one makes no thread, and every job runs in finish().
    explicit WorkerPool(std::size_t threads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Waits for a job started and not finished, then ends the threads.
    ~WorkerPool();

    // Hands the calls out to the pool's threads and returns at once. The pool keeps its own copy
    // of `work` until finish(); what `work` refers to must outlive finish().
    void start(std::size_t count, std::function<void(std::size_t)> work);
    // Takes part until every call of the job started has returned; rethrows as forEachIndex does.
    void finish();
    void forEachIndex(std::size_t count, const std::function<void(std::size_t)>& work)
    {
        start(count, work);
        finish();
    }

private:
    void makeHelpers(std::size_t count);
    void awaitMaking();
    void serve();
    void awaitHelpers(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::unique_ptr<IndexRun> job_;
    std::uint64_t jobNumber_ = 0;
    std::size_t helpersBusy_ = 0;
    bool stopping_ = false;
    std::vector<Thread> helpers_;  // filled by `maker_` until it ends
    Thread maker_;
};

// A count that only grows, told to threads that wait for it to reach a value: how far some
// sequential work has got, for work that follows behind it. It can be given up, which wakes every
// waiter with the news.
class Progress {
public:
    void reach(std::uint32_t count);
    void giveUp();
    // Returns once the count is at least `count` (true) or the progress is given up (false).
    bool waitFor(std::uint32_t count) const;

private:
    static constexpr std::uint32_t kGivenUp = UINT32_MAX;
    std::atomic<std::uint32_t> count_ = 0;
};

}  // namespace glyphmill::threads
