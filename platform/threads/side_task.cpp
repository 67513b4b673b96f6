#include "platform/threads/side_task.hpp"

#include <utility>

namespace glyphmill::threads {

SideTask::SideTask(std::function<void()> step) : step_(std::move(step))
{
    try {
        thread_ = std::thread([this] { finish(); });
    } catch (const std::exception&) {
        // std::system_error where the system has no thread to give, std::bad_alloc where the
        // thread's own state finds no room: the step still runs, here.
        finish();
    }
}

SideTask::~SideTask()
{
    if (thread_.joinable())
        thread_.join();
}

void SideTask::finish() noexcept
{
    try {
        step_();
    } catch (...) {
        failure_ = std::current_exception();
    }
}

void SideTask::wait()
{
    if (thread_.joinable())
        thread_.join();
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace glyphmill::threads
