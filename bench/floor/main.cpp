// What a generation cannot go below on the machine it runs on, each part timed here: a start and
// exit of each tool doing nothing, the inflate of the picture's image data with the library the
// tools use, the 512 entry's encode on the threads the resize tool gives it, and the write and
// flush of the made icon. Under the tools' contract the critical path is one resize start, its
// inflate and its encode, then the packer's start, and the packer's inflate of the full-size
// entry beside the icon's write and flush; everything else can overlap those.
// Beside them, the 512 entry's image data made the writer's way and two simpler ways.
// usage: glyphmill-floor PICTURE ICON SCRATCH_FOLDER [--rounds N]
#include <fcntl.h>
#include <libdeflate.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/floor/deflate_ways.hpp"
#include "bench/positive_number.hpp"
#include "engine/toolset.hpp"
#include "platform/image/file_bytes.hpp"
#include "platform/image/png_chunks.hpp"
#include "platform/image/png_format.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_writer.hpp"
#include "platform/image/resample.hpp"
#include "platform/sips/resize_threads.hpp"
#include "platform/threads/worker_threads.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace image = glyphmill::image;

constexpr std::uint32_t kEntrySide = 512;

template <typename Step>
double timed(Step step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One run of `program` with no arguments, its three standard streams on /dev/null: the tool
// starts, finds nothing to do, says so and exits.
double startAndExit(const fs::path& program)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int stream : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    int status = 0;
    const double ms = timed([&] {
        pid_t child = 0;
        if (::posix_spawn(&child, path.c_str(), &actions, nullptr, argv, environ) != 0)
            throw std::runtime_error("cannot start " + path);
        while (::waitpid(child, &status, 0) < 0) {}
    });
    posix_spawn_file_actions_destroy(&actions);
    return ms;
}

// The picture's image data, its chunks' data end to end, and the size it inflates to.
struct ImageData {
    std::vector<std::uint8_t> compressed;
    std::size_t inflatedBound = 0;
};

ImageData imageDataOf(std::span<const std::uint8_t> png)
{
    const image::PngHeader header = image::readPngHeader(png);
    ImageData data;
    image::pngformat::walkChunks(png, false,
                                 [&](const std::uint8_t* type, const std::uint8_t* bytes, std::uint32_t length) {
                                     if (image::pngformat::isType(type, "IDAT"))
                                         data.compressed.insert(data.compressed.end(), bytes, bytes + length);
                                     return !image::pngformat::isType(type, "IEND");
                                 });
    // Room for the largest rows any layout of this size has: 16-bit RGBA, plus the filter bytes
    // and, interlaced, those of every pass.
    data.inflatedBound = (std::size_t{header.width} * 8 + 1) * header.height * 2;
    return data;
}

// One inflate of the whole stream in one call, as the tools' reader makes it, into room already
// touched: the floor is the library's, not the first touch of its pages.
double inflateOnce(libdeflate_decompressor* decompressor, const ImageData& data, std::vector<std::uint8_t>& room)
{
    std::size_t produced = 0;
    libdeflate_result result = LIBDEFLATE_SUCCESS;
    const double ms = timed([&] {
        result = libdeflate_zlib_decompress(decompressor, data.compressed.data(), data.compressed.size(), room.data(),
                                            room.size(), &produced);
    });
    if (result != LIBDEFLATE_SUCCESS)
        throw std::runtime_error("the picture's image data does not inflate");
    return ms;
}

// The 512 entry's filtering, compression and assembly, on as many threads as the resize tool
// gives that size on this machine, made beforehand as the tool makes them while it reads.
double encodeEntry(const image::Picture& entry, std::span<const image::PngChunk> colour,
                   glyphmill::threads::WorkerPool& pool, std::size_t threads)
{
    image::PngWriteOptions options;
    options.threads = threads;
    std::vector<std::uint8_t> png;
    const double ms = timed([&] {
        image::PngPieces pieces(entry.width, entry.height, options);
        pool.forEachIndex(pieces.count(), [&](std::size_t i) {
            const std::uint8_t* rows = entry.rgba.data() + std::size_t{pieces.firstRow(i)} * entry.rowBytes();
            pieces.make(i, i == 0 ? nullptr : rows - entry.rowBytes(), rows);
        });
        png = pieces.png(colour);
    });
    if (png.empty())
        throw std::runtime_error("the entry was not encoded");
    return ms;
}

// The icon's bytes written to a new file beside where it lies and flushed to the disk.
double writeAndFlush(const std::vector<std::uint8_t>& icon, const fs::path& scratch)
{
    const fs::path file = scratch / ".floor-icon";
    fs::remove(file);
    bool written = false;
    const double ms = timed([&] {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        std::size_t done = 0;
        while (done < icon.size()) {
            const ssize_t n = ::write(fd, icon.data() + done, icon.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        written = done == icon.size() && ::fsync(fd) == 0;
        ::close(fd);
    });
    fs::remove(file);
    if (!written)
        throw std::runtime_error("cannot write " + file.string());
    return ms;
}

int measure(const fs::path& picture, const fs::path& iconFile, const fs::path& scratch, int rounds)
{
    const glyphmill::engine::Toolset tools = glyphmill::engine::Toolset::platformDefault();
    const std::vector<std::uint8_t> png = image::readFileBytes(picture);
    const std::vector<std::uint8_t> icon = image::readFileBytes(iconFile);
    const ImageData data = imageDataOf(png);
    std::vector<std::uint8_t> room(data.inflatedBound, 1);
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    const image::Picture entry = image::resizeByArea(image::decodePng(png, picture), kEntrySide, kEntrySide,
                                                     glyphmill::threads::availableProcessors());
    const std::vector<image::PngChunk> colour = image::validColourChunks(png);
    const std::size_t threads =
        glyphmill::sips::resizeThreads(kEntrySide, kEntrySide, glyphmill::threads::availableProcessors());
    glyphmill::threads::WorkerPool pool(threads);

    // Each part once a round, in turn, so that all of them meet the machine's moods alike.
    std::vector<double> resizerStart, packerStart, inflate, encode, write, walked, syncFlushed, whole;
    std::vector<double> walkedCpu, syncFlushedCpu, wholeCpu;
    glyphmill::bench::DeflateWays ways;
    inflateOnce(decompressor.get(), data, room);  // the room's pages touched
    for (int round = 0; round < rounds; ++round) {
        resizerStart.push_back(startAndExit(tools.resizer));
        inflate.push_back(inflateOnce(decompressor.get(), data, room));
        encode.push_back(encodeEntry(entry, colour, pool, threads));
        packerStart.push_back(startAndExit(tools.packer));
        write.push_back(writeAndFlush(icon, scratch));
        ways = glyphmill::bench::timeDeflateWays(entry, pool, threads);
        walked.push_back(ways.walkedMs);
        syncFlushed.push_back(ways.syncFlushedMs);
        whole.push_back(ways.wholeMs);
        walkedCpu.push_back(ways.walkedCpuMs);
        syncFlushedCpu.push_back(ways.syncFlushedCpuMs);
        wholeCpu.push_back(ways.wholeCpuMs);
    }
    const double floor = median(resizerStart) + median(inflate) + median(encode) + median(packerStart) +
                         std::max(median(inflate), median(write));
    std::printf("start and exit: resize tool %.2f ms, packer %.2f ms\n", median(resizerStart), median(packerStart));
    std::printf("inflate of the image data (%zu bytes): %.2f ms\n", data.compressed.size(), median(inflate));
    std::printf("encode of the %u entry on %zu threads: %.2f ms\n", kEntrySide, threads, median(encode));
    std::printf("write and flush of the icon (%zu bytes): %.2f ms\n", icon.size(), median(write));
    std::printf("floor of the critical path: %.2f ms\n", floor);
    std::printf("the %u entry's image data, pieces joined by walking their blocks: %.2f ms (%zu bytes), "
                "processor %.2f ms\n",
                kEntrySide, median(walked), ways.walkedBytes, median(walkedCpu));
    std::printf(
        "the %u entry's image data, zlib pieces ended by a sync flush: %.2f ms (%zu bytes), processor %.2f ms\n",
        kEntrySide, median(syncFlushed), ways.syncFlushedBytes, median(syncFlushedCpu));
    std::printf("the %u entry's image data, one libdeflate call: %.2f ms (%zu bytes), processor %.2f ms\n",
                kEntrySide, median(whole), ways.wholeBytes, median(wholeCpu));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> positional;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--rounds" && i + 1 < argc) {
            const auto value = glyphmill::bench::positiveNumber(argv[++i]);
            if (!value) {
                positional.clear();
                break;
            }
            rounds = *value;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 3) {
        std::fputs("usage: glyphmill-floor PICTURE ICON SCRATCH_FOLDER [--rounds N]\n", stderr);
        return 2;
    }
    try {
        return measure(positional[0], positional[1], positional[2], rounds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glyphmill-floor: %s\n", error.what());
        return 1;
    }
}
