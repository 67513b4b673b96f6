#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "scratch_pages.hpp"

namespace glyphmill::image {

// Room for work done again and again on a few threads, its pages made once: rooms of one size,
// made up front (before the work is known, where there is time to wait) and lent out one at a
// time. Fresh pages cost a fault each, and far more on a machine whose memory is lent by a host;
// a room lent again costs none. A loan larger than the rooms, or asked while every room is out,
// gets fresh room of its own, as it would with no rooms at all.
class ScratchRooms {
public:
    // Throws std::bad_alloc where the system has no room.
    ScratchRooms(std::size_t count, std::size_t size);
    ScratchRooms(const ScratchRooms&) = delete;
    ScratchRooms& operator=(const ScratchRooms&) = delete;

    class Loan {
    public:
        Loan(Loan&& other) noexcept;
        Loan& operator=(Loan&&) = delete;
        Loan(const Loan&) = delete;
        ~Loan();
        std::uint8_t* data() const { return data_; }

    private:
        friend class ScratchRooms;
        Loan(ScratchRooms* from, std::size_t room, std::uint8_t* data) : from_(from), room_(room), data_(data) {}
        explicit Loan(ScratchPages own) : own_(std::move(own)), data_(own_->data()) {}

        ScratchRooms* from_ = nullptr;  // null for fresh room of its own
        std::size_t room_ = 0;
        std::optional<ScratchPages> own_;
        std::uint8_t* data_ = nullptr;
    };

    // At least `size` bytes, of these rooms where one fits and is free; `rooms` may be null.
    static Loan lend(ScratchRooms* rooms, std::size_t size);

private:
    void giveBack(std::size_t room) noexcept;

    const std::size_t size_;
    std::vector<ScratchPages> rooms_;
    std::mutex mutex_;
    std::vector<std::size_t> free_;
};

}  // namespace glyphmill::image
