// PackBits both ways. Unpacking any stream into any size stays inside both buffers; packing any
// plane unpacks to the same bytes, uses exactly the stream, and grows by at most one control
// byte per 128 bytes.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.hpp"
#include "platform/icns/packbits.hpp"

using namespace glyphmill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= 2) {
        // The first two bytes choose the size to unpack to; the rest is the stream.
        std::vector<std::uint8_t> out(std::size_t{data[0]} << 8 | data[1]);
        const std::span<const std::uint8_t> stream(data + 2, size - 2);
        std::size_t offset = 0;
        icns::unpack(stream, offset, out);
        FUZZ_CHECK(offset <= stream.size(), "unpacking went past its stream");
    }

    const std::span<const std::uint8_t> plane(data, size);
    std::vector<std::uint8_t> packed = {0xab};  // packing appends: what is there must stay
    icns::appendPacked(packed, plane);
    FUZZ_CHECK(packed[0] == 0xab, "packing overwrote what came before");
    FUZZ_CHECK(packed.size() - 1 <= size + (size + 127) / 128, "packed stream longer than its bound");
    std::vector<std::uint8_t> unpacked(size);
    std::size_t offset = 1;
    FUZZ_CHECK(icns::unpack(packed, offset, unpacked), "our packed stream does not unpack");
    FUZZ_CHECK(offset == packed.size(), "our packed stream has bytes left over");
    FUZZ_CHECK(std::equal(unpacked.begin(), unpacked.end(), plane.begin(), plane.end()), "packing lost bytes");
    return 0;
}
