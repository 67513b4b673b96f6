// An icon packer: `iconutil -c icns <folder.iconset> [-o <file.icns>]` packs an iconset folder
// into an icon file, `iconutil -c iconset <file.icns> [-o <folder.iconset>]` unpacks one, and
// `iconutil -c ico <folder> [-o <file.ico>]` packs a folder of pictures into a Windows icon.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "iconset_folder.hpp"
#include "platform/files/atomic_write.hpp"
#include "platform/files/file_error_line.hpp"
#include "platform/icns/icns_file.hpp"
#include "platform/icns/iconset.hpp"
#include "platform/ico/icon_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace glyphmill;

constexpr int kUsageStatus = 2;

enum class Target { icns, iconset, ico };

struct Request {
    Target target = Target::icns;
    fs::path input;
    std::optional<fs::path> output;
};

std::optional<Request> parseArguments(int argc, char** argv)
{
    Request request;
    std::optional<Target> target;
    bool haveInput = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((argument == "-c" || argument == "--convert") && hasValue && !target) {
            const std::string_view value = argv[++i];
            if (value == "icns")
                target = Target::icns;
            else if (value == "iconset")
                target = Target::iconset;
            else if (value == "ico")
                target = Target::ico;
            else
                return std::nullopt;
        } else if ((argument == "-o" || argument == "--output") && hasValue && !request.output) {
            request.output = fs::path(argv[++i]);
            if (request.output->empty())
                return std::nullopt;
        } else if (!argument.empty() && argument.front() != '-' && !haveInput) {
            request.input = argument;
            haveInput = true;
        } else {
            return std::nullopt;
        }
    }
    if (!target || !haveInput)
        return std::nullopt;
    request.target = *target;
    return request;
}

// The input's name with the other extension, beside it.
fs::path defaultOutput(fs::path input, Target target)
{
    while (input.has_filename() == false && input.has_parent_path() && input != input.parent_path())
        input = input.parent_path();  // "a.iconset/" names the folder a.iconset
    switch (target) {
    case Target::icns: return input.replace_extension(".icns");
    case Target::iconset: return input.replace_extension(".iconset");
    case Target::ico: return input.replace_extension(".ico");
    }
    return input;
}

void run(const Request& request)
{
    const fs::path output = request.output.value_or(defaultOutput(request.input, request.target));
    if (request.target == Target::icns) {
        // Written and flushed from the elements where they lie while the files are proven to
        // decode; the icon takes its name only once every one of them is.
        // A generation may hand it the source it decoded whole, which proves an entry of the
        // same image data without decoding it again.
        const std::optional<image::SharedPictureReader> proven = image::SharedPictureReader::handedRoom();
        // It may be started before the folder is whole, to be told when it is; the proofs' rooms
        // are made first, while it waits.
        image::ScratchRooms rooms = icns::makeProofRooms(proven.has_value());
        if (proven && !proven->awaitPackersReleased())
            throw std::runtime_error("the generation that started this packing ended before its pictures were made");
        files::writeFileAtomically(output, [&request, &proven, &rooms](files::PendingFile& pending) {
            icns::packIconset(request.input,
                              [&pending](std::span<const std::span<const std::uint8_t>> pieces) {
                                  for (const std::span<const std::uint8_t> piece : pieces)
                                      pending.write(piece);
                                  pending.flush();
                              },
                              {proven ? &*proven : nullptr, &rooms});
        });
        return;
    }
    if (request.target == Target::ico) {
        files::writeFileAtomically(output, ico::packIconFolder(request.input));
        return;
    }
    const auto bytes = icns::readContainerFile(request.input);
    iconutil::writeIconsetFolder(output, icns::unpackIconset(bytes, request.input));
}

}  // namespace

int main(int argc, char** argv)
{
    const auto request = parseArguments(argc, argv);
    if (!request) {
        std::fprintf(stderr, "usage: iconutil -c icns <folder.iconset> [-o <file.icns>]\n"
                             "       iconutil -c iconset <file.icns> [-o <folder.iconset>]\n"
                             "       iconutil -c ico <folder> [-o <file.ico>]\n");
        return kUsageStatus;
    }
    try {
        run(*request);
    } catch (const glyphmill::files::FileError& error) {
        // The program running this tool reads the second line to tell the failure in its words.
        std::fprintf(stderr, "iconutil: %s\n%s", error.what(), glyphmill::files::fileErrorLine(error).c_str());
        return glyphmill::files::kFileErrorStatus;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "iconutil: %s\n", error.what());
        return 1;
    }
    // The output is written and flushed: the system ends the process faster than its exit would.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    ::_exit(0);
#endif
    return 0;
}
