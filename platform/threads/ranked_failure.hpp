#pragma once

#include <compare>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>

namespace glyphmill::threads {

// Where a failure stands among the failures of one run: by its step, then by its part within
// that step (the index of a command or of a file among several done alike).
struct Rank {
    std::size_t step = 0;
    std::size_t part = 0;
    friend auto operator<=>(const Rank&, const Rank&) = default;
};

// The failures that several threads meet in one run, told by the earliest in rank: the one that
// doing every part one after another in rank order would have met. Any thread may add to it.
class RankedFailure {
public:
    // Called, under the book's lock, with the rank of each failure that becomes the earliest known.
    using Listener = std::function<void(Rank)>;

    RankedFailure() = default;
    explicit RankedFailure(Listener onEarliest) : onEarliest_(std::move(onEarliest)) {}
    RankedFailure(const RankedFailure&) = delete;
    RankedFailure& operator=(const RankedFailure&) = delete;

    void fail(Rank rank, std::exception_ptr error);
    // The exception being handled, at `rank`: for a catch (...) block.
    void failHere(Rank rank) { fail(rank, std::current_exception()); }
    // A failure ranked before `rank` is known, so what `rank` does can no longer change the outcome.
    bool knownBefore(Rank rank) const;
    bool any() const;
    // Throws the earliest failure, if any.
    void rethrow() const;

private:
    mutable std::mutex mutex_;
    std::map<Rank, std::exception_ptr> failures_;
    Listener onEarliest_;
};

}  // namespace glyphmill::threads
