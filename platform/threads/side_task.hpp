#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace glyphmill::threads {

// One step run on a thread of its own while the caller goes on with others. Its failure is kept
// until the caller asks for it with wait(), so the caller alone decides which failure ranks
// first. Dropping the task waits for the step too, so nothing the step uses is removed under it.
// Where no thread can be had (no room, or the system refuses one), the step runs on the calling
// thread as the task is made, and its failure is kept all the same.
class SideTask {
public:
    explicit SideTask(std::function<void()> step);
    SideTask(const SideTask&) = delete;
    SideTask& operator=(const SideTask&) = delete;
    ~SideTask();

    // Returns once the step has ended; throws what the step threw. Once only.
    void wait();

private:
    void finish() noexcept;

    std::function<void()> step_;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace glyphmill::threads
