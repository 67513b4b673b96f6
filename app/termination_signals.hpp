#pragma once

#include <csignal>
#include <mutex>
#include <thread>

namespace glyphmill::app {

// While it lives, SIGTERM, SIGINT and SIGHUP (what `timeout`, a cancelled CI job and Ctrl+C
// send) no longer end the process at once: the first one ends every tool the engine runs, so
// the generation under way unwinds and removes its own folders, and is kept for the exit
// status. Made before any other thread starts, so none of them ever takes those signals.
class TerminationSignals {
public:
    TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;
    ~TerminationSignals();

    // The first of those signals received so far, or 0; one on its way is counted too.
    int received() const;

private:
    void watch() noexcept;

    sigset_t signals_;
    int signalFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    mutable std::mutex mutex_;
    int received_ = 0;
    std::thread watcher_;
};

}  // namespace glyphmill::app
