#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "platform/image/scratch_rooms.hpp"

namespace glyphmill::image {
namespace {

// A room is lent to one loan at a time, and lent again once that loan ends; a loan larger than
// the rooms, or asked while all are out, gets room of its own, never one already lent.
TEST(ScratchRooms, LendsEachRoomToOneLoanAtATime)
{
    ScratchRooms rooms(2, 4096);
    std::optional<ScratchRooms::Loan> first(ScratchRooms::lend(&rooms, 100));
    std::optional<ScratchRooms::Loan> second(ScratchRooms::lend(&rooms, 4096));
    const ScratchRooms::Loan whileAllOut = ScratchRooms::lend(&rooms, 10);
    const ScratchRooms::Loan larger = ScratchRooms::lend(&rooms, 4097);
    const ScratchRooms::Loan none = ScratchRooms::lend(nullptr, 10);
    const std::set<std::uint8_t*> lent{first->data(), second->data(), whileAllOut.data(), larger.data(), none.data()};
    EXPECT_EQ(lent.size(), 5u);
    // Every byte asked for is there to write, the larger loan's too.
    larger.data()[4096] = 1;
    whileAllOut.data()[9] = 1;

    std::uint8_t* const firstRoom = first->data();
    first.reset();
    EXPECT_EQ(ScratchRooms::lend(&rooms, 4096).data(), firstRoom);
    // A loan moved on gives its room back once, when the last holder ends.
    {
        ScratchRooms::Loan moved(std::move(*second));
        second.reset();
        const ScratchRooms::Loan meanwhile = ScratchRooms::lend(&rooms, 1);
        EXPECT_NE(meanwhile.data(), moved.data());
    }
    const ScratchRooms::Loan a = ScratchRooms::lend(&rooms, 1);
    const ScratchRooms::Loan b = ScratchRooms::lend(&rooms, 1);
    EXPECT_NE(a.data(), b.data());
}

}  // namespace
}  // namespace glyphmill::image
