#include "platform/files/late_close.hpp"

#include <unistd.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace glyphmill::files {
namespace {

void closeAll(const std::vector<int>& fds) noexcept
{
    for (const int fd : fds)
        ::close(fd);
}

// One closing thread for the whole process, started on first use and never joined: it holds
// nothing but descriptors, which the system closes anyway when the process ends.
class Closer {
public:
    // False where the thread cannot be started.
    bool take(std::vector<int>& fds) noexcept
    {
        try {
            const std::lock_guard lock(mutex_);
            if (!started_) {
                std::thread([this] { run(); }).detach();
                started_ = true;
            }
            pending_.insert(pending_.end(), fds.begin(), fds.end());
        } catch (const std::exception&) {
            return false;
        }
        fds.clear();
        wake_.notify_one();
        return true;
    }

private:
    void run() noexcept
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !pending_.empty(); });
            std::vector<int> batch;
            batch.swap(pending_);
            lock.unlock();
            closeAll(batch);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<int> pending_;
    bool started_ = false;
};

}  // namespace

void closeLater(std::vector<int> fds) noexcept
{
    // Never destroyed: the thread may still be waiting on it while the process ends.
    static Closer* const closer = new Closer;
    if (!closer->take(fds))
        closeAll(fds);
}

}  // namespace glyphmill::files
