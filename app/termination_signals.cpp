#include "app/termination_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "engine/command_runner.hpp"
#include "platform/system/system_calls.hpp"

namespace glyphmill::app {

TerminationSignals::TerminationSignals()
{
    sigemptyset(&signals_);
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals_, number);
    // Blocked, they wait for the watcher instead of ending the process; the tools start with
    // every signal unblocked again.
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &signals_, &previous);
    // Where the watcher cannot be set up, the process is left as it was: its signals as they
    // were, none of the descriptors made on the way left open.
    try {
        signalFd_ = system::watchSignals(signals_);
        if (signalFd_ < 0)
            throw std::system_error(errno, std::generic_category(), "signalfd");
        if (const int error = system::closeOnExecPipe(wakeFds_))
            throw std::system_error(error, std::generic_category(), "pipe2");
        watcher_ = std::thread([this] { watch(); });
    } catch (...) {
        for (const int fd : {signalFd_, wakeFds_[0], wakeFds_[1]})
            if (fd >= 0)
                ::close(fd);
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        throw;
    }
}

TerminationSignals::~TerminationSignals()
{
    const char wake = 0;
    while (::write(wakeFds_[1], &wake, 1) < 0 && errno == EINTR) {}
    // Joined before the descriptors close, as the watcher still polls them until it returns.
    watcher_.join();
    for (const int fd : {signalFd_, wakeFds_[0], wakeFds_[1]})
        ::close(fd);
}

int TerminationSignals::received() const
{
    const std::lock_guard lock(mutex_);
    if (received_ != 0)
        return received_;
    // Not read by the watcher yet, which reads only under the lock.
    sigset_t pending;
    // Reading takes a signal off the pending set, so under the lock it shows up either here or in
    // received_.
    if (::sigpending(&pending) == 0)
        for (const int number : {SIGTERM, SIGINT, SIGHUP})
            if (sigismember(&pending, number) == 1)
                return number;
    return 0;
}

void TerminationSignals::watch() noexcept
{
    pollfd watched[2] = {{signalFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[1].revents != 0)
            return;
        if (watched[0].revents == 0)
            continue;
        bool first = false;
        {
            const std::lock_guard lock(mutex_);
            const int number = system::takeSignal(signalFd_);
            if (number == 0)
                continue;
            first = received_ == 0;
            if (first)
                received_ = number;
        }
        if (first)
            engine::stopEveryRun();  // later signals change nothing: the clean-up is under way
    }
}

}  // namespace glyphmill::app
