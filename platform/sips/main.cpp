// A resize tool: `sips -z <height> <width> <source> --out <destination>` writes the source PNG
// scaled to width × height as an 8-bit RGBA PNG.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/atomic_write.hpp"
#include "platform/files/file_error_line.hpp"
#include "platform/image/image_error.hpp"
#include "platform/image/pixels_only_copy.hpp"
#include "platform/image/png_chunks.hpp"
#include "platform/image/png_file.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_resize.hpp"
#include "platform/image/shared_picture.hpp"
#include "platform/sips/resize_threads.hpp"
#include "platform/threads/worker_threads.hpp"

namespace image = glyphmill::image;

namespace {

// The largest source it reads, and the largest picture it makes: the output is built whole
// before it is compressed, so its memory grows with its area (about 130 MB at 4096 a side,
// 2 GB at 16384).
constexpr std::uint32_t kMaxSide = 16384;
constexpr std::uint32_t kMaxOutputSide = 4096;
constexpr int kUsageStatus = 2;

// Once the output is written (and flushed where asked), what is left is freeing room and ending
// the pool's threads, which the system does at once when the process ends. A sanitizer build
// returns instead, so that its leak check still runs.
void endOnceWritten()
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    ::_exit(0);
#endif
}

struct Request {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::filesystem::path source;
    std::filesystem::path destination;
};

std::optional<std::uint32_t> parseSide(std::string_view text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 1 || value > kMaxOutputSide)
        return std::nullopt;
    return value;
}

std::optional<Request> parseArguments(int argc, char** argv)
{
    if (argc != 7 || std::string_view(argv[1]) != "-z" || std::string_view(argv[5]) != "--out")
        return std::nullopt;
    const auto height = parseSide(argv[2]);
    const auto width = parseSide(argv[3]);
    if (!height || !width || std::string_view(argv[4]).empty() || std::string_view(argv[6]).empty())
        return std::nullopt;
    return Request{*width, *height, argv[4], argv[6]};
}

void run(Request request)
{
    const auto durability = std::getenv(glyphmill::files::kUnflushedOutputVariable)
                                ? glyphmill::files::Durability::inMemory
                                : glyphmill::files::Durability::onDisk;
    // Like the platform tool, an existing folder as destination receives a file of the source's name.
    std::error_code ignored;
    if (std::filesystem::is_directory(request.destination, ignored))
        request.destination /= request.source.filename();

    // The header alone decides whether the source is within reach, before any of its data is read.
    const image::PngHeader header = image::readPngHeader(request.source);
    if (header.width > kMaxSide || header.height > kMaxSide)
        throw image::ImageError(image::ImageErrorCode::tooLarge, request.source,
                                std::to_string(header.width) + "x" + std::to_string(header.height) +
                                    " pixels; sips reads pictures of at most " + std::to_string(kMaxSide) +
                                    " pixels a side");
    const bool sameSize = header.width == request.width && header.height == request.height;
    const std::size_t threads =
        glyphmill::sips::resizeThreads(request.width, request.height, glyphmill::threads::availableProcessors());
    // The resize's threads are made while the source is read, off the path that waits for them.
    glyphmill::threads::WorkerPool pool(sameSize ? 1 : threads);
    std::vector<std::uint8_t> bytes = image::readPngFile(request.source);
    // A generation may hand every resize the source it decodes once for all of them.
    const std::optional<image::SharedPictureReader> shared = image::SharedPictureReader::handed(bytes);
    if (sameSize) {
        // The same picture, with nothing of the source's but its pixels and colour description;
        // a decode of the very same data handed over proves it.
        glyphmill::files::writeFileAtomically(
            request.destination, image::pixelsOnlyCopy(bytes, request.source, shared ? &*shared : nullptr),
            durability);
        endOnceWritten();
        return;
    }
    const std::vector<image::PngChunk> colour = image::validColourChunks(bytes);
    image::PngWriteOptions options;
    options.threads = threads;
    glyphmill::files::writeFileAtomically(request.destination,
                                          image::decodeAndResizeToPng(std::move(bytes), request.source, request.width,
                                                                      request.height, colour, options, pool,
                                                                      shared ? &*shared : nullptr),
                                          durability);
    endOnceWritten();
}

}  // namespace

int main(int argc, char** argv)
{
    const auto request = parseArguments(argc, argv);
    if (!request) {
        std::fprintf(stderr,
                     "usage: sips -z <height> <width> <source> --out <destination>"
                     " (sizes from 1 to %u)\n",
                     static_cast<unsigned>(kMaxOutputSide));
        return kUsageStatus;
    }
    try {
        run(*request);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "sips: %s\n",
                     image::ImageError(image::ImageErrorCode::tooLarge, request->source, "out of memory").what());
        return 1;
    } catch (const glyphmill::files::FileError& error) {
        // The program running this tool reads the second line to tell the failure in its words.
        std::fprintf(stderr, "sips: %s\n%s", error.what(), glyphmill::files::fileErrorLine(error).c_str());
        return glyphmill::files::kFileErrorStatus;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sips: %s\n", error.what());
        return 1;
    }
    return 0;
}
