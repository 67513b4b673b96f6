#include "worker_threads.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace glyphmill::threads {

std::size_t availableProcessors()
{
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return static_cast<std::size_t>(std::max(1, CPU_COUNT(&allowed)));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

void forEachIndex(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work)
{
    std::mutex mutex;
    std::size_t next = 0;
    std::size_t earliestFailure = count;
    std::exception_ptr failure;
    const auto takeAndRun = [&] {
        for (;;) {
            std::size_t index;
            {
                const std::lock_guard lock(mutex);
                if (next == count || failure)
                    return;
                index = next++;
            }
            try {
                work(index);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (index < earliestFailure) {
                    earliestFailure = index;
                    failure = std::current_exception();
                }
            }
        }
    };

    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min(threads, count);
    try {
        helpers.reserve(wanted > 1 ? wanted - 1 : 0);
        for (std::size_t i = 1; i < wanted; ++i)
            helpers.emplace_back(takeAndRun);
    } catch (const std::exception&) {
        // No room or no thread to be had: fewer threads still do all the work.
    }
    takeAndRun();
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace glyphmill::threads
