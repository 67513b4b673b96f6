#pragma once

#include <pthread.h>

#include <functional>
#include <optional>

namespace glyphmill::threads {

// A thread for this process's own work, as std::thread, but started away from the processor its
// starter is on (system::startThreadAway): it begins at once while its starter keeps busy,
// instead of waiting behind it. A thread still joinable when it goes is joined then.
class Thread {
public:
    Thread() = default;
    // Throws std::system_error where the system has no thread to give, as std::thread does; a
    // body that throws ends the process, as there.
    explicit Thread(std::function<void()> body);
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    bool joinable() const noexcept { return id_.has_value(); }
    void join();

private:
    std::optional<pthread_t> id_;
};

}  // namespace glyphmill::threads
