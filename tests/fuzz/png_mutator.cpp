/*
 * Mutates a PNG so that the change gets past the chunk CRCs and the compression to the code behind
 * them. mutatePng picks between rewriting the inflated image data, swapping two neighbouring
 * chunks, and libFuzzer's byte-level mutation, which also steps in when the first two cannot be
 * done. Those two find their way by chunksOf and leave the buffer as it was when they return
 * false. CRCs are mended last, over whatever the mutation left, so the steps before need not keep
 * them right.
 */
#include "png_mutator.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <utility>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace glyphmill::fuzz {
namespace {

constexpr std::size_t kSignatureBytes = 8;
// Inflated data past this is left to the byte-level mutations: recompressing it costs more than
// the run gains.
constexpr std::size_t kMaxInflated = std::size_t{1} << 21;

// Describes a place in the buffer rather than a copy, so it holds only until the buffer is
// rewritten. The whole chunk takes length + 12 bytes.
struct Chunk {
    std::size_t offset;  // of the length field
    std::uint32_t length;
    bool isImageData;
};

std::uint32_t read32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void write32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// The chunks whose length fits the file, up to the first that does not.
std::vector<Chunk> chunksOf(std::span<const std::uint8_t> png)
{
    std::vector<Chunk> chunks;
    for (std::size_t offset = kSignatureBytes; png.size() >= offset + 12;) {
        const std::uint32_t length = read32(png.data() + offset);
        // The loop condition guarantees 12 bytes from offset on, so the subtraction cannot wrap.
        if (length > png.size() - offset - 12)
            break;
        chunks.push_back({offset, length, std::memcmp(png.data() + offset + 4, "IDAT", 4) == 0});
        offset += std::size_t{length} + 12;
    }
    return chunks;
}

// Chunks from the first misfitting length onwards keep the CRCs they have.
void mendCrcs(std::uint8_t* data, std::size_t size)
{
    for (const Chunk& chunk : chunksOf({data, size})) {
        const std::uint8_t* typeAndData = data + chunk.offset + 4;
        // A PNG CRC covers the type and the data but not the length field, hence the start at
        // offset + 4 and the 4 extra bytes.
        const auto crc = crc32(crc32(0, nullptr, 0), typeAndData, chunk.length + 4);
        write32(data + chunk.offset + 8 + chunk.length, static_cast<std::uint32_t>(crc));
    }
}

// Gives the whole inflated stream or nothing: cut short, corrupt and too large all come back
// empty.
std::vector<std::uint8_t> inflated(std::span<const std::uint8_t> compressed)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    std::vector<std::uint8_t> out(std::max<std::size_t>(compressed.size() * 4, 256));
    stream.next_in = const_cast<std::uint8_t*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        // Grows only when full: 100 compressed bytes start with 400 of output, then 800, 1600 and
        // so on up to the cap. Reaching the cap leaves status at Z_OK, which counts as not ended.
        if (stream.total_out == out.size()) {
            if (out.size() >= kMaxInflated)
                break;
            out.resize(std::min(out.size() * 2, kMaxInflated));
        }
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        // Input that runs out before the stream ends gives Z_BUF_ERROR here, which stops the loop.
        status = inflate(&stream, Z_NO_FLUSH);
    }
    const bool ended = status == Z_STREAM_END;
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return ended ? out : std::vector<std::uint8_t>{};
}

void appendChunk(std::vector<std::uint8_t>& out, const char* type, std::span<const std::uint8_t> data)
{
    // The resize zeroes the four CRC bytes at the end, and they stay zero until mendCrcs fills
    // them.
    const std::size_t at = out.size();
    out.resize(at + 12 + data.size());
    write32(out.data() + at, static_cast<std::uint32_t>(data.size()));
    std::memcpy(out.data() + at + 4, type, 4);
    if (!data.empty())
        std::memcpy(out.data() + at + 8, data.data(), data.size());
}

// Inflates the image data, mutates it, and writes it back recompressed in one to three chunks
// where the first image data chunk was. False when there is no image data that inflates.
bool mutateImageData(std::uint8_t* data, std::size_t& size, std::size_t maxSize, std::minstd_rand& random)
{
    const std::vector<Chunk> chunks = chunksOf({data, size});
    std::vector<std::uint8_t> compressed;
    // One zlib stream runs across all image data chunks, so they are joined before inflating.
    for (const Chunk& chunk : chunks)
        if (chunk.isImageData)
            compressed.insert(compressed.end(), data + chunk.offset + 8, data + chunk.offset + 8 + chunk.length);
    std::vector<std::uint8_t> raw = inflated(compressed);
    if (raw.empty())
        return false;
    const std::size_t rawSize = raw.size();
    // Room for the mutation to grow the data: 800 bytes may become up to 916.
    raw.resize(rawSize + rawSize / 8 + 16);
    raw.resize(LLVMFuzzerMutate(raw.data(), rawSize, raw.size()));

    std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf packedSize = packed.size();
    // A random level from 0 to 9 varies the kinds of deflate block the reader meets.
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                  static_cast<int>(random() % 10)) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<std::uint8_t> out(data, data + kSignatureBytes);
    bool placed = false;
    for (const Chunk& chunk : chunks) {
        if (!chunk.isImageData) {
            // Other chunks are copied whole, with their CRC, in their old order. Image data chunks
            // after the first are dropped, since their bytes are already in the packed stream.
            out.insert(out.end(), data + chunk.offset, data + chunk.offset + chunk.length + 12);
        } else if (!std::exchange(placed, true)) {
            const std::size_t parts = 1 + random() % 3;
            // The added 1 keeps the step above zero and the count within parts: 100 bytes in 3
            // parts give a step of 34 and chunks of 34, 34 and 32.
            const std::size_t step = packed.size() / parts + 1;
            for (std::size_t at = 0; at < packed.size(); at += step)
                appendChunk(out, "IDAT", std::span(packed).subspan(at, std::min(step, packed.size() - at)));
        }
    }
    const std::size_t walked = chunks.empty() ? kSignatureBytes : chunks.back().offset + chunks.back().length + 12;
    out.insert(out.end(), data + walked, data + size);  // whatever follows the last whole chunk
    // Nothing has been written to data so far, so the caller can still mutate the original bytes.
    if (out.size() > maxSize)
        return false;
    std::memcpy(data, out.data(), out.size());
    size = out.size();
    return true;
}

// Swaps one chunk with the chunk after it: image data split by others, colour chunks after the
// image data, a header that is not first.
bool swapChunks(std::uint8_t* data, std::size_t size, std::minstd_rand& random)
{
    const std::vector<Chunk> chunks = chunksOf({data, size});
    if (chunks.size() < 2)
        return false;
    // Stops one short of the last chunk, so that i + 1 exists.
    const std::size_t i = random() % (chunks.size() - 1);
    const std::size_t firstBytes = chunks[i].length + 12;
    const std::size_t secondBytes = chunks[i + 1].length + 12;
    // The first chunk is saved because the second is moved over it. The two are adjacent but may
    // differ in length, so source and destination can overlap and need memmove. The total size
    // stays the same.
    std::vector<std::uint8_t> first(data + chunks[i].offset, data + chunks[i].offset + firstBytes);
    std::memmove(data + chunks[i].offset, data + chunks[i + 1].offset, secondBytes);
    std::memcpy(data + chunks[i].offset + secondBytes, first.data(), firstBytes);
    return true;
}

}  // namespace

std::size_t mutatePng(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    std::minstd_rand random(seed);
    bool done = false;
    // Two in eight go to the image data, one to a swap, and the other five to the byte-level
    // mutation below.
    switch (random() % 8) {
    case 0:
    case 1: done = mutateImageData(data, size, maxSize, random); break;
    case 2: done = swapChunks(data, size, random); break;
    default: break;
    }
    if (!done)
        size = LLVMFuzzerMutate(data, size, maxSize);
    // Now and then a wrong CRC stays, so the checks on it are tried too.
    if (random() % 16 != 0)
        mendCrcs(data, size);
    return size;
}

}  // namespace glyphmill::fuzz
