// A resize tool: `sips -z <height> <width> <source> --out <destination>` writes the source PNG
// scaled to width × height as an 8-bit RGBA PNG.
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/files/atomic_write.hpp"
#include "platform/image/file_bytes.hpp"
#include "platform/image/png_chunks.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_writer.hpp"
#include "platform/image/resample.hpp"

namespace image = glyphmill::image;

namespace {

constexpr std::uint32_t kMaxSide = 16384;
constexpr int kUsageStatus = 2;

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
    if (error != std::errc{} || end != text.data() + text.size() || value < 1 || value > kMaxSide)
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
    // Like the platform tool, an existing folder as destination receives a file of the source's name.
    std::error_code ignored;
    if (std::filesystem::is_directory(request.destination, ignored))
        request.destination /= request.source.filename();

    const std::vector<std::uint8_t> bytes = image::readFileBytes(request.source);
    const image::PngHeader header = image::readPngHeader(bytes, request.source);
    const bool sameSize = header.width == request.width && header.height == request.height;
    if (sameSize && header.colorType == 6 && header.bitDepth == 8) {
        // Already what we would write. Every chunk's checksum proves the file is whole as its
        // writer made it, at a fraction of the cost of decoding it.
        image::checkPngChunks(bytes, request.source);
        glyphmill::files::writeFileAtomically(request.destination, bytes);
        return;
    }
    const image::Picture picture = image::decodePng(bytes, request.source);
    const auto colourChunks = image::readColourChunks(bytes);
    const image::Picture resized =
        sameSize ? picture : image::resizeByArea(picture, request.width, request.height);
    glyphmill::files::writeFileAtomically(request.destination, image::encodePng(resized, colourChunks));
}

}  // namespace

int main(int argc, char** argv)
{
    const auto request = parseArguments(argc, argv);
    if (!request) {
        std::fprintf(stderr, "usage: sips -z <height> <width> <source> --out <destination>"
                             " (sizes from 1 to %u)\n",
                     static_cast<unsigned>(kMaxSide));
        return kUsageStatus;
    }
    try {
        run(*request);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "sips: %s\n", error.what());
        return 1;
    }
    return 0;
}
