#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "platform/threads/ranked_failure.hpp"

namespace glyphmill::threads::detail {

// The parts of one job handed out in order to whichever thread asks next; part i fails at
// {first.step, first.part + i}. A part ranked after a failure already known is passed over
// (unless `passOver` is false), so where parts go out in rank order nothing starts after any
// failure. Keeps its own copy of the work and the order.
class PartRun {
public:
    PartRun(std::size_t count, std::function<void(std::size_t)> work, RankedFailure& failures, Rank first,
            std::span<const std::size_t> order = {}, bool passOver = true)
        : count_(count), work_(std::move(work)), failures_(failures), first_(first),
          order_(order.begin(), order.end()), passOver_(passOver)
    {
    }

    void takeAndRun()
    {
        for (;;) {
            std::size_t turn;
            {
                const std::lock_guard lock(mutex_);
                if (next_ == count_)
                    return;
                turn = next_++;
            }
            const std::size_t part = order_.empty() ? turn : order_[turn];
            const Rank rank{first_.step, first_.part + part};
            if (passOver_ && failures_.knownBefore(rank))
                continue;
            try {
                work_(part);
            } catch (...) {
                failures_.failHere(rank);
            }
        }
    }

private:
    std::mutex mutex_;
    std::size_t next_ = 0;
    const std::size_t count_;
    const std::function<void(std::size_t)> work_;
    RankedFailure& failures_;
    const Rank first_;
    const std::vector<std::size_t> order_;
    const bool passOver_;
};

}  // namespace glyphmill::threads::detail
