#include "app/headless_export.hpp"

#include <exception>
#include <map>
#include <system_error>

#include "engine/drawn_pictures.hpp"
#include "engine/icon_generator.hpp"
#include "engine/icon_generator_error.hpp"
#include "engine/sanitized_filename.hpp"

namespace glyphmill::app {
namespace fs = std::filesystem;
namespace {

// The window only ever offers an existing folder; here a mistyped one is told at once instead of
// after every picture has been resized.
void requireFolder(const fs::path& folder)
{
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (error)
        throw fs::filesystem_error("output folder", folder, error);
    if (!fs::is_directory(status))
        throw fs::filesystem_error("output folder", folder, std::make_error_code(std::errc::not_a_directory));
}

// The window only ever offers files that are there; a mistyped path on the command line is told
// as such rather than as a picture that is not a PNG.
bool isMissing(const fs::path& picture)
{
    std::error_code error;
    return fs::status(picture, error).type() == fs::file_type::not_found;
}

constexpr const char* kMissingFileText = "El archivo no existe.";

std::string inGuillemets(const std::string& text)
{
    return "«" + text + "»";
}

}  // namespace

int exportIcons(const ExportIcons& request, std::ostream& out, std::ostream& errors,
                const std::function<int()>& stoppedBy)
{
    const auto stopSignal = [&] { return stoppedBy ? stoppedBy() : 0; };
    // Absolute paths throughout: the tools never see a name that could pass for an option, and
    // the printed paths stay valid wherever the caller goes next.
    fs::path folder;
    try {
        folder = fs::absolute(request.outputDirectory).lexically_normal();
        requireFolder(folder);
    } catch (...) {
        errors << "glyphmill: " << engine::localizedDescription(std::current_exception()) << '\n';
        return kExitFailure;
    }

    // A drawn picture serves every icon: one that is missing or refused would fail them all, so
    // it is told once, first, and nothing is made.
    engine::DrawnPictures drawn;
    for (const auto& [side, file] : request.drawn) {
        const fs::path absolute = fs::absolute(file);
        if (isMissing(file)) {
            errors << "glyphmill: " << file.string() << ": " << kMissingFileText << '\n';
            return kExitFailure;
        }
        try {
            engine::readDrawnPicture(side, absolute);
        } catch (...) {
            errors << "glyphmill: " << file.string() << ": " << engine::localizedDescription(std::current_exception())
                   << '\n';
            return kExitFailure;
        }
        drawn.emplace(side, absolute);
    }

    int status = kExitSuccess;
    // Which picture made each icon so far: a later picture of the same name would silently
    // replace an icon this very call has just reported as made.
    std::map<std::string, fs::path> madeBy;
    for (const fs::path& picture : request.pictures) {
        if (stopSignal() != 0)
            break;
        // Without a name, the file's base name, as the window fills it in.
        const std::string name = request.name ? *request.name : engine::defaultOutputName(picture);
        // Every format takes the same base name, so the first file's name stands for them all.
        const std::string fileName = engine::sanitizedFilename(name) + (request.formats.icns  ? ".icns"
                                                                        : request.formats.ico ? ".ico"
                                                                                              : ".png");
        if (const auto earlier = madeBy.find(fileName); earlier != madeBy.end()) {
            errors << "glyphmill: " << picture.string() << ": " << inGuillemets(fileName)
                   << " ya se ha creado a partir de " << earlier->second.string() << '\n';
            status = kExitFailure;
            continue;
        }
        if (isMissing(picture)) {
            errors << "glyphmill: " << picture.string() << ": " << kMissingFileText << '\n';
            status = kExitFailure;
            continue;
        }
        try {
            const engine::OutputFormats formats{request.formats.icns, request.formats.ico, request.formats.hicolor};
            const engine::IconGenerator::Result result =
                engine::IconGenerator::generate(fs::absolute(picture), folder, name, request.keepIconset, formats,
                                                engine::Toolset::platformDefault(), drawn);
            madeBy.emplace(fileName, picture);
            if (formats.icns)
                out << result.icnsURL.string() << '\n';
            if (result.iconsetURL)
                out << result.iconsetURL->string() << '\n';
            if (result.icoURL)
                out << result.icoURL->string() << '\n';
            for (const fs::path& file : result.hicolorURLs)
                out << file.string() << '\n';
            out.flush();
        } catch (...) {
            if (stopSignal() != 0)
                break;  // ended from outside: its tools' end is no fault of the picture
            errors << "glyphmill: " << picture.string() << ": "
                   << engine::localizedDescription(std::current_exception()) << '\n';
            status = kExitFailure;
        }
    }
    // A script reading the list must not take a list cut short by a full disk for a complete one.
    if (!out.flush()) {
        errors << "glyphmill: no se ha podido escribir la lista de archivos creados en la salida estándar\n";
        status = kExitFailure;
    }
    if (const int signal = stopSignal(); signal != 0)
        return 128 + signal;
    return status;
}

}  // namespace glyphmill::app
