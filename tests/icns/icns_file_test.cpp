/*
 * Checks the icns container at the level of its bytes: the layout writeContainer gives, that
 * readContainer returns the same elements, and the faults it refuses. One set of three elements
 * serves both the sound and the damaged files. Its layout is fixed, so damage goes in at known
 * offsets: file header at 0, table of contents at 8, elements at 40, 51 and 59, end at 367.
 * Refusals are judged by message text and error code together. The last test meets the 32-bit
 * limit from the writing side.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/icns/icns_error.hpp"
#include "platform/icns/icns_file.hpp"

namespace glyphmill::icns {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The empty payload makes an element that is a header alone, of length 8. The 300 bytes make a
// length of 308, which no longer fits in one byte, so a wrong byte order shows.
const std::vector<Element> kElements = {
    {elementType("ic07"), {1, 2, 3}}, {elementType("ic09"), {}}, {elementType("ic10"), Bytes(300, 5)}};

// Overwrites four bytes in place, highest first: 367 is 0x16f and becomes 0, 0, 1, 0x6f. Nothing
// is grown, so the buffer must already reach at + 4.
void putBigEndian32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

TEST(Container, LayoutIsHeaderTableThenElements)
{
    const Bytes file = writeContainer(kElements);
    const Bytes expectedStart = {'i', 'c', 'n', 's', 0,   0,   0x01, 0x6f,  // 8 + 32 + 11 + 8 + 308
                                 'T', 'O', 'C', ' ', 0,   0,   0,    32,    // header + 3 entries
                                 'i', 'c', '0', '7', 0,   0,   0,    11,   'i', 'c',  '0',  '9', 0,
                                 0,   0,   8,   'i', 'c', '1', '0',  0,    0,   0x01, 0x34, 'i', 'c',
                                 '0', '7', 0,   0,   0,   11,  1,    2,    3,   'i',  'c',  '0', '9',
                                 0,   0,   0,   8,   'i', 'c', '1',  '0',  0,   0,    0x01, 0x34};
    // Stops the test on a wrong size, because the slice below takes the first 67 bytes unchecked.
    ASSERT_EQ(file.size(), 367u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<long>(expectedStart.size())), expectedStart);
    EXPECT_EQ(readContainer(file, "a.icns"), kElements);
}

TEST(Container, WithoutTableOfContentsIsRead)
{
    Bytes file = writeContainer(kElements);
    file.erase(file.begin() + 8, file.begin() + 40);
    // The total has to shrink with the file, from 367 to 335, or the file would be refused for its
    // length and not read without its table.
    putBigEndian32(file, 4, static_cast<std::uint32_t>(file.size()));
    EXPECT_EQ(readContainer(file, "a.icns"), kElements);
}

// One way to spoil a sound file: damage edits the bytes of a freshly written container in place.
struct Malformed {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* fault;  // part of the message
    IcnsErrorCode code = IcnsErrorCode::damaged;
};

// GoogleTest finds this by argument lookup and prints the case's name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const Malformed& c, std::ostream* out)
{
    *out << c.name;
}

class ReadContainer : public ::testing::TestWithParam<Malformed> {};

// FAIL records the failure and returns without throwing, so the catch below sees only what
// readContainer throws. An exception of another type escapes and fails the test as well.
TEST_P(ReadContainer, RefusesMalformedFiles)
{
    Bytes file = writeContainer(kElements);
    GetParam().damage(file);
    try {
        readContainer(file, "bad.icns");
        FAIL() << "read a malformed file";
    } catch (const IcnsError& error) {
        const std::string text = error.what();
        // The caller's name for the file must open the message.
        EXPECT_EQ(text.rfind("bad.icns: ", 0), 0u) << text;
        EXPECT_NE(text.find(GetParam().fault), std::string::npos) << text;
        EXPECT_EQ(error.code(), GetParam().code);
    }
}

// Offsets are sums of the layout: "ic10" starts at 40 + 11 + 8 = 59, with its length 4 bytes on.
// The first table entry starts at 16, so 16 + 3 is the last letter of its type and 16 + 4 its
// length.
INSTANTIATE_TEST_SUITE_P(
    Container, ReadContainer,
    ::testing::Values(
        Malformed{"Empty", [](Bytes& f) { f.clear(); }, "no \"icns\" header", IcnsErrorCode::notIcns},
        Malformed{"WrongMagic", [](Bytes& f) { f[0] = 'x'; }, "no \"icns\" header", IcnsErrorCode::notIcns},
        Malformed{"Truncated", [](Bytes& f) { f.resize(f.size() - 1); }, "the file has 366"},
        Malformed{"TotalTooLarge", [](Bytes& f) { putBigEndian32(f, 4, 0xffffffffu); }, "length of 4294967295"},
        Malformed{"ElementPastTheEnd", [](Bytes& f) { putBigEndian32(f, 40 + 11 + 8 + 4, 0x7fffffffu); },
                  "\"ic10\" at byte 59"},
        Malformed{"ElementShorterThanItsHeader", [](Bytes& f) { putBigEndian32(f, 40 + 4, 7); }, "\"ic07\""},
        Malformed{"EndsInsideAHeader",
                  [](Bytes& f) {
                      f.insert(f.end(), {'i', 'c'});
                      // With the total raised to 369 the two stray bytes count as content and are
                      // met as half a header, not as a wrong file length.
                      putBigEndian32(f, 4, static_cast<std::uint32_t>(f.size()));
                  },
                  "inside an element header"},
        Malformed{"TableListsAnotherType", [](Bytes& f) { f[16 + 3] = '8'; }, "table of contents disagrees"},
        Malformed{"TableListsAnotherLength", [](Bytes& f) { putBigEndian32(f, 16 + 4, 12); },
                  "table of contents disagrees"},
        Malformed{"TableMissesAnElement",
                  [](Bytes& f) {
                      f.erase(f.begin() + 32, f.begin() + 40);
                      // Two entries make 8 + 2 * 8 = 24. Both lengths are mended so that the
                      // missing entry is the only fault left.
                      putBigEndian32(f, 12, 24);
                      putBigEndian32(f, 4, static_cast<std::uint32_t>(f.size()));
                  },
                  "table of contents disagrees"},
        Malformed{"TablePartEntry",
                  [](Bytes& f) {
                      putBigEndian32(f, 12, 28);  // 2.5 entries; the rest becomes a bogus element
                  },
                  "whole number of entries"},
        Malformed{"TableNotFirst",
                  [](Bytes& f) {
                      // Copied before the erase moves the bytes. The file keeps its size, so the
                      // total stays right.
                      const Bytes toc(f.begin() + 8, f.begin() + 40);
                      f.erase(f.begin() + 8, f.begin() + 40);
                      f.insert(f.end(), toc.begin(), toc.end());
                  },
                  "not the first element"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lengths are 32-bit, so content that would reach 4 GiB is refused before anything is made,
// not written with lengths that wrap. The payloads are views of untouched memory.
TEST(Container, ContentOfFourGibibytesIsRefused)
{
    constexpr std::size_t kTwoGiB = std::size_t{2} << 30;
    void* memory = ::mmap(nullptr, kTwoGiB, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // No span may be built on a failed mapping.
    ASSERT_NE(memory, MAP_FAILED);
    // The headers add 48 bytes: 8 for the file, 8 + 2 * 8 for the table and 8 for each of the two
    // elements.
    const std::span<const std::uint8_t> half(static_cast<const std::uint8_t*>(memory), kTwoGiB);
    // Two halves less what the headers add come to exactly 2^32 bytes: one past the limit.
    const std::vector<ElementBytes> elements = {{elementType("ic10"), half},
                                                {elementType("ic14"), half.first(kTwoGiB - 48)}};
    try {
        writeContainer(elements);
        // Unlike FAIL this does not return, so the mapping is still released below.
        ADD_FAILURE() << "wrote a container of 4 GiB";
    } catch (const IcnsError& error) {
        EXPECT_NE(std::string(error.what()).find("would be 4294967296 bytes long"), std::string::npos)
            << error.what();
        EXPECT_EQ(error.code(), IcnsErrorCode::tooLarge);
    }
    ::munmap(memory, kTwoGiB);
}

}  // namespace
}  // namespace glyphmill::icns
