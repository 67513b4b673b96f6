/*
 * Keeps failures in a map ordered by rank under one mutex, so its first entry decides both what is
 * rethrown and which ranks come too late to matter.
 */
#include "platform/threads/ranked_failure.hpp"

namespace glyphmill::threads {

void RankedFailure::fail(Rank rank, std::exception_ptr error)
{
    const std::lock_guard lock(mutex_);
    // Judged before the insertion, which would put the new rank first itself and make this
    // comparison false.
    const bool earliest = failures_.empty() || rank < failures_.begin()->first;
    failures_.insert_or_assign(rank, std::move(error));
    if (earliest && onEarliest_)
        onEarliest_(rank);
}

bool RankedFailure::knownBefore(Rank rank) const
{
    const std::lock_guard lock(mutex_);
    return !failures_.empty() && failures_.begin()->first < rank;
}

bool RankedFailure::any() const
{
    const std::lock_guard lock(mutex_);
    return !failures_.empty();
}

void RankedFailure::rethrow() const
{
    std::exception_ptr earliest;
    {
        const std::lock_guard lock(mutex_);
        if (!failures_.empty())
            earliest = failures_.begin()->second;
    }
    if (earliest)
        std::rethrow_exception(earliest);
}

}  // namespace glyphmill::threads
