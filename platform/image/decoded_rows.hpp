#pragma once

#include <atomic>
#include <cstdint>

#include "platform/threads/worker_threads.hpp"

namespace glyphmill::image {

// A picture's rows told as a decoder makes them final, top to bottom, so that work on them can
// follow behind the decoder on other threads instead of waiting for the last row.
class DecodedRows {
public:
    // The decoder's side: the first `count` rows of the picture, whose RGBA rows lie at `rgba`
    // (where they stay once decoded), are final. `ownMapping` says they lie in ScratchPages room
    // that the work may give back, row by row, once done with them.
    void reach(const std::uint8_t* rgba, std::uint32_t count, bool ownMapping = false)
    {
        ownMapping_.store(ownMapping, std::memory_order_relaxed);
        rgba_.store(rgba, std::memory_order_relaxed);
        progress_.reach(count);
    }
    // Whether the rows told lie in room the work may give back (ScratchPages::release).
    bool inOwnMapping() const { return ownMapping_.load(std::memory_order_relaxed); }
    // No more rows come: the decode failed.
    void giveUp() { progress_.giveUp(); }
    // The work's side: waits until the first `count` rows are final and returns the picture's
    // rows; null where the decode gave up.
    const std::uint8_t* waitFor(std::uint32_t count) const
    {
        return progress_.waitFor(count) ? rgba_.load(std::memory_order_relaxed) : nullptr;
    }

private:
    std::atomic<const std::uint8_t*> rgba_ = nullptr;
    std::atomic<bool> ownMapping_ = false;
    threads::Progress progress_;
};

}  // namespace glyphmill::image
