/*
 * Runs one step on a thread of its own, or inside the constructor when the system refuses a new
 * thread, and keeps what the step throws until wait() has joined.
 */
#include "engine/side_task.hpp"

#include <system_error>
#include <utility>

namespace glyphmill::engine {

SideTask::SideTask(std::function<void()> step) : step_(std::move(step))
{
    try {
        thread_ = std::thread([this] { finish(); });
    } catch (const std::system_error&) {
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
    // The exchange empties failure_, so a second wait() returns normally.
    if (failure_)
        std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace glyphmill::engine
