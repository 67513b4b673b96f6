/*
 * Owns one pthread handle, held from a successful start until the join, while the body travels to
 * the new thread on the heap.
 */
#include "platform/threads/thread.hpp"

#include <memory>
#include <system_error>
#include <utility>

#include "platform/system/system_calls.hpp"

namespace glyphmill::threads {
namespace {

void* runBody(void* body) noexcept
{
    const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
    (*owned)();
    return nullptr;
}

}  // namespace

Thread::Thread(std::function<void()> body)
{
    // On the heap because the starter may return before the new thread reads it; still owned here
    // until the start succeeds, so a failed one frees it.
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t id;
    if (const int error = system::startThreadAway(&id, runBody, owned.get()))
        throw std::system_error(error, std::generic_category(), "starting a thread");
    owned.release();  // the thread's own now
    id_ = id;
}

Thread::Thread(Thread&& other) noexcept : id_(std::exchange(other.id_, std::nullopt)) {}

Thread& Thread::operator=(Thread&& other) noexcept
{
    if (this != &other) {
        // Overwriting the handle unjoined would lose the running thread.
        if (joinable())
            join();
        id_ = std::exchange(other.id_, std::nullopt);
    }
    return *this;
}

Thread::~Thread()
{
    if (joinable())
        join();
}

void Thread::join()
{
    if (!id_)
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "joining no thread");
    ::pthread_join(*id_, nullptr);
    id_.reset();
}

}  // namespace glyphmill::threads
