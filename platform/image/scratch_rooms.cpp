/*
 * Lends rooms by index from a stack of free ones, under a mutex; a loan's destructor pushes its
 * index back.
 */
#include "scratch_rooms.hpp"

#include <utility>

namespace glyphmill::image {

ScratchRooms::ScratchRooms(std::size_t count, std::size_t size) : size_(size)
{
    rooms_.reserve(count);
    for (std::size_t room = 0; room < count; ++room) {
        rooms_.emplace_back(size);
        free_.push_back(room);
    }
}

ScratchRooms::Loan ScratchRooms::lend(ScratchRooms* rooms, std::size_t size)
{
    if (rooms && size <= rooms->size_) {
        const std::lock_guard lock(rooms->mutex_);
        if (!rooms->free_.empty()) {
            // The room given back last goes out first, with its last borrower's bytes still in it,
            // not zeros.
            const std::size_t room = rooms->free_.back();
            rooms->free_.pop_back();
            return Loan(rooms, room, rooms->rooms_[room].data());
        }
    }
    return Loan(ScratchPages(size));
}

void ScratchRooms::giveBack(std::size_t room) noexcept
{
    const std::lock_guard lock(mutex_);
    free_.push_back(room);  // within the capacity reserved by the constructor's pushes
}

// With `from_` null the moved-from loan gives nothing back; `data_` stays valid, since moving
// `own_` leaves its mapping in place.
ScratchRooms::Loan::Loan(Loan&& other) noexcept
    : from_(std::exchange(other.from_, nullptr)), room_(other.room_), own_(std::exchange(other.own_, std::nullopt)),
      data_(std::exchange(other.data_, nullptr))
{
}

ScratchRooms::Loan::~Loan()
{
    // The rooms must therefore outlive their loans; `own_` unmaps itself.
    if (from_)
        from_->giveBack(room_);
}

}  // namespace glyphmill::image
