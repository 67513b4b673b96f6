/*
 * Spreads indexed calls over threads, once through a one-step StepRun or repeatedly through a
 * pool. In the pool, start() publishes a job under the mutex and raises its number, helpers see
 * the new number and take indices, and finish() joins in, waits until no helper is busy and
 * rethrows. Progress stands apart, an atomic count that other threads wait on.
 */
#include "worker_threads.hpp"

#include <algorithm>
#include <exception>
#include <thread>

#include "platform/system/system_calls.hpp"
#include "platform/threads/part_run.hpp"
#include "platform/threads/step_run.hpp"

namespace glyphmill::threads {

std::size_t availableProcessors()
{
    if (const std::optional<std::size_t> allowed = system::processorsAllowed())
        return std::max<std::size_t>(1, *allowed);
    return std::max(1u, std::thread::hardware_concurrency());
}

// The calls of one job, with their own failures.
class IndexRun {
public:
    IndexRun(std::size_t count, std::function<void(std::size_t)> work) : parts_(count, std::move(work), failures_, {})
    {
    }
    void takeAndRun() { parts_.takeAndRun(); }
    // Once every thread's takeAndRun has returned.
    void rethrowFailure() const { failures_.rethrow(); }

private:
    RankedFailure failures_;
    detail::PartRun parts_;
};

void forEachIndex(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work)
{
    StepRun run;
    run.add({.rank = {}, .work = work, .parts = count, .threads = threads});
    run.run();
}

WorkerPool::WorkerPool(std::size_t threads)
{
    if (threads < 2)
        return;
    try {
        maker_ = Thread([this, threads] { makeHelpers(threads - 1); });
    } catch (const std::exception&) {
        makeHelpers(threads - 1);
    }
}

// Runs on maker_ while the caller goes on, so the caller may touch helpers_ only after
// awaitMaking().
void WorkerPool::makeHelpers(std::size_t count)
{
    try {
        helpers_.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            helpers_.emplace_back([this] { serve(); });
    } catch (const std::exception&) {
        // As in forEachIndex: the threads made do the work.
    }
}

void WorkerPool::awaitMaking()
{
    if (maker_.joinable())
        maker_.join();
}

WorkerPool::~WorkerPool()
{
    awaitMaking();
    {
        std::unique_lock lock(mutex_);
        // Stopping waits for the busy helpers, because serve() looks at it first and would leave
        // without taking the job or lowering the count.
        awaitHelpers(lock);
        stopping_ = true;
    }
    wake_.notify_all();
    for (Thread& helper : helpers_)
        helper.join();
}

void WorkerPool::serve()
{
    std::uint64_t served = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Compared by number rather than trusting the wake-up alone, so a helper that reaches this
        // wait after the notification still finds the job.
        wake_.wait(lock, [&] { return stopping_ || jobNumber_ != served; });
        if (stopping_)
            return;
        served = jobNumber_;
        IndexRun* job = job_.get();
        lock.unlock();
        job->takeAndRun();
        lock.lock();
        if (--helpersBusy_ == 0)
            done_.notify_all();
    }
}

void WorkerPool::awaitHelpers(std::unique_lock<std::mutex>& lock)
{
    done_.wait(lock, [&] { return helpersBusy_ == 0; });
}

void WorkerPool::start(std::size_t count, std::function<void(std::size_t)> work)
{
    awaitMaking();
    {
        std::unique_lock lock(mutex_);
        awaitHelpers(lock);
        job_ = std::make_unique<IndexRun>(count, std::move(work));
        // Each helper counts, even one that finds no index left: with 4 helpers and 2 indices the
        // count still starts at 4.
        helpersBusy_ = helpers_.size();
        ++jobNumber_;
    }
    wake_.notify_all();
}

void WorkerPool::finish()
{
    IndexRun* job;
    {
        const std::lock_guard lock(mutex_);
        job = job_.get();
    }
    if (!job)
        return;
    job->takeAndRun();
    // Taken out before any rethrow, so job_ is empty after a failed job too and a second finish()
    // returns at once.
    std::unique_ptr<IndexRun> ended;
    {
        std::unique_lock lock(mutex_);
        awaitHelpers(lock);
        ended = std::move(job_);
    }
    ended->rethrowFailure();
}

void Progress::reach(std::uint32_t count)
{
    // Never lowered: where several threads tell their counts, a smaller one may come last.
    std::uint32_t now = count_.load(std::memory_order_relaxed);
    // A failed exchange reloads now, so the loop ends if another thread has already reached count.
    // The release pairs with the acquire in waitFor, which shows waiters what was written before.
    while (now < count &&
           !count_.compare_exchange_weak(now, count, std::memory_order_release, std::memory_order_relaxed)) {}
    count_.notify_all();
}

void Progress::giveUp()
{
    // The highest value, so no later reach() can undo it.
    reach(kGivenUp);
}

bool Progress::waitFor(std::uint32_t count) const
{
    for (;;) {
        const std::uint32_t now = count_.load(std::memory_order_acquire);
        if (now == kGivenUp)
            return false;
        if (now >= count)
            return true;
        count_.wait(now, std::memory_order_acquire);
    }
}

}  // namespace glyphmill::threads
