#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

#include "engine/command_runner.hpp"
#include "engine/format_folders.hpp"
#include "engine/icon_generator.hpp"
#include "engine/resizes.hpp"
#include "engine/sanitized_filename.hpp"
#include "engine/scope_exit.hpp"
#include "engine/source_header_check.hpp"
#include "platform/files/atomic_write.hpp"
#include "platform/files/file_error.hpp"
#include "platform/files/replacement.hpp"
#include "platform/files/run_folder.hpp"
#include "platform/files/stale_items.hpp"
#include "platform/files/temporary_names.hpp"
#include "platform/threads/side_task.hpp"

namespace glyphmill::engine {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kWorkFolderPrefix = "Glyphmill-";
constexpr std::string_view kIconsetExtension = ".iconset";
constexpr std::string_view kSourceCopyName = "source.png";

fs::path temporaryDirectory()
{
    const char* configured = std::getenv("TMPDIR");
    return configured && *configured ? fs::path(configured) : fs::path("/tmp");
}

// The work folder always holds <name>.iconset, kept or not, so the name must leave room for
// that extension in both folders; told as a length, not as a path the user never chose.
void refuseNameTooLong(const std::string& baseName, const fs::path& temporary, const fs::path& destination)
{
    const std::size_t longest = std::min(files::longestName(temporary), files::longestName(destination));
    const std::size_t limit = longest - kIconsetExtension.size();
    if (baseName.size() > limit)
        throw files::FileError::nameTooLong(baseName.size(), limit);
}

// The first name of `path` below `folder`, or nothing when it lies elsewhere.
std::optional<fs::path> firstNameWithin(const fs::path& path, const fs::path& folder)
{
    const fs::path relative = path.lexically_relative(folder);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    return *relative.begin();
}

// Only this run reads the copy, from a folder of its own, so it needs no syncing to the disk.
void writePrivateCopy(const fs::path& file, std::span<const std::uint8_t> bytes)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw files::FileError(files::FileAction::write, file, std::error_code(errno, std::generic_category()));
    const int error = files::detail::writeAll(fd, bytes, file);
    ::close(fd);
    if (error != 0)
        throw files::FileError(files::FileAction::write, file, std::error_code(error, std::generic_category()));
}

}  // namespace

IconGenerator::Result IconGenerator::generate(const fs::path& from, const fs::path& outputDirectory,
                                              const std::string& outputName, bool keepIconset)
{
    return generate(from, outputDirectory, outputName, keepIconset, Toolset::platformDefault());
}

IconGenerator::Result IconGenerator::generate(const fs::path& from, const fs::path& outputDirectory,
                                              const std::string& outputName, bool keepIconset, const Toolset& tools)
{
    return generate(from, outputDirectory, outputName, keepIconset, OutputFormats{}, tools);
}

IconGenerator::Result IconGenerator::generate(const fs::path& from, const fs::path& outputDirectory,
                                              const std::string& outputName, bool keepIconset,
                                              const OutputFormats& formats, const Toolset& tools,
                                              const DrawnPictures& drawn)
{
    // The file may have changed since it was accepted, and may change again while the icon is
    // made: it is read once, here, and its name and size checked before anything is made.
    // Proving those bytes decode runs beside the resizes, and its refusal outranks theirs.
    const std::vector<std::uint8_t> source = readSource(from);
    const auto validateSource = [&] { checkSourceDecodes(source, from); };
    // The drawn pictures are read once too, and proven whole, before anything is made.
    DrawnBytes drawnBytes;
    for (const auto& [side, file] : drawn)
        if (formatsHoldSide(formats, side))
            drawnBytes.emplace(side, readDrawnPicture(side, file));

    const std::string baseName = sanitizedFilename(outputName);
    const fs::path temporary = temporaryDirectory();
    const fs::path icnsName = baseName + ".icns";
    const fs::path iconsetName = baseName + std::string(kIconsetExtension);
    const fs::path icoName = baseName + ".ico";
    keepIconset = keepIconset && formats.icns;

    // Until the resizes start, a refused source outranks every other failure: a step that fails
    // first lets the source's check finish and throws its refusal, if any, instead.
    const auto sourceFirst = [&](auto step) {
        try {
            return step();
        } catch (...) {
            validateSource();
            throw;
        }
    };
    sourceFirst([&] { refuseNameTooLong(baseName, temporary, outputDirectory); });

    const fs::path icnsFile = outputDirectory / icnsName;
    // The first item asked for stands for them all when the staging folder cannot be made, or
    // the temporary folder has no room for the work.
    const fs::path firstItem = formats.icns  ? icnsFile
                               : formats.ico ? outputDirectory / icoName
                                             : outputDirectory / "hicolor";
    // The work folder's name means nothing to the user; its failure is told against the
    // temporary folder, the one they can mend or point TMPDIR elsewhere from, and what it kept
    // from being made.
    const auto inTemporary = [&](const files::FileError& error) {
        return error.at(temporary).makingInTemporaryFolder(firstItem);
    };
    const files::ClaimedItem workFolder = sourceFirst([&] {
        try {
            return files::createRunFolder(temporary, kWorkFolderPrefix);
        } catch (const files::FileError& error) {
            throw inTemporary(error);
        }
    });
    // The folder's name is fresh, so everything in it is this generation's own.
    const auto removeWork = [&] { files::removeRunFolder(AT_FDCWD, workFolder.path.string(), workFolder.fd.get()); };
    ScopeExit removeWorkFolder(removeWork);
    const fs::path workIconset = workFolder.path / iconsetName;
    const fs::path workSides = workFolder.path / "sides";
    sourceFirst([&] {
        for (const fs::path& folder : {workIconset, workSides}) {
            if (folder == workIconset && !formats.icns)
                continue;
            std::error_code error;
            if (!fs::create_directory(folder, error) && error)
                throw inTemporary(files::FileError(files::FileAction::makeFolder, temporary, error));
        }
    });
    // Every resize reads this private copy of the bytes validated, never the source's path.
    const fs::path sourceCopy = workFolder.path / kSourceCopyName;
    sourceFirst([&] {
        try {
            writePrivateCopy(sourceCopy, source);
        } catch (const files::FileError& error) {
            throw inTemporary(error);
        }
    });

    // Every output is made beside its target and they replace their targets together at the
    // end, so the older ones stay in place, whole, until complete successors exist, and a
    // failure on the way replaces nothing.
    std::optional<files::Replacement> replacement;
    std::optional<files::FileError> stagingFailure;
    // What runs killed before their clean-up left behind goes while the resizes run, not before
    // them: only items no live run holds, so never this run's own folders. The staging folder is
    // made meanwhile too, but its failure is told only after the resizes' failures.
    // A file a tool could not write or read is told against the user's own item: the
    // destination's for what was staged for it, the temporary folder for the work folder's files.
    const auto toldToTheUser = [&](const files::FileError& error) {
        if (replacement)
            if (const auto name = firstNameWithin(error.path(), replacement->stagedPath(icnsName).parent_path()))
                return error.at(outputDirectory / *name);
        if (firstNameWithin(error.path(), workFolder.path))
            return inTemporary(error);
        return error;
    };
    const auto toldAfter = [&](auto step) {
        try {
            step();
        } catch (const files::FileError& error) {
            throw toldToTheUser(error);
        }
    };
    SideFiles sides;
    toldAfter([&] {
        sides = resizeForFormats(
            sourceCopy, workIconset, workSides, formats, tools,
            [&] {
                files::removeStaleItems(temporary, kWorkFolderPrefix);
                files::removeStaleItems(outputDirectory, files::kHiddenPrefix);
                try {
                    replacement.emplace(outputDirectory);
                } catch (const files::FileError& error) {
                    stagingFailure.emplace(files::FileAction::write, firstItem, error.code());
                }
                validateSource();
            },
            drawnBytes);
    });
    if (stagingFailure)
        throw *stagingFailure;

    // A destination moved away meanwhile is told as such, not as whatever failed for its lack.
    const auto inPlace = [&](auto step) {
        try {
            step();
        } catch (...) {
            replacement->refuseIfMoved();
            throw;
        }
    };
    const auto refuseMissing = [&](const fs::path& name) {
        std::error_code missing;
        if (!fs::is_regular_file(fs::symlink_status(replacement->stagedPath(name), missing)))
            inPlace([] { throw IconGeneratorError::outputNotCreated(); });
    };

    // The packings and the copies only read the work folder, so they run at once. The .icns
    // packer's failure still ranks first, then the kept folder's, the .ico's and the theme's, and
    // all have ended before anything is removed: each is waited for before the replacement and
    // the work folder go, even on a throw. The .icns packer is started before the threads beside
    // it are made, since making a thread holds up a start in this process.
    const std::string packer = tools.packer.string();
    const std::vector<std::string> icnsPackerArguments = {
        "-c", "icns", workIconset.string(), "-o", formats.icns ? replacement->stagedPath(icnsName).string() : ""};
    RunCancellation icnsPackerCancellation;
    std::optional<StartedCommand> icnsPacker;
    if (formats.icns)
        inPlace([&] { toldAfter([&] { icnsPacker.emplace(packer, icnsPackerArguments, icnsPackerCancellation); }); });
    std::optional<threads::SideTask> icoPacking;
    if (formats.ico) {
        const fs::path workIco = workFolder.path / "ico";
        toldAfter([&] {
            gatherSides(
                sides, kIcoSides, workIco,
                [](std::uint32_t side, const std::string&) { return fs::path(sideFileName(side)); }, baseName);
        });
        const fs::path stagedIco = replacement->stagedPath(icoName);
        icoPacking.emplace([&, workIco, stagedIco] {
            toldAfter([&] {
                runCommand(tools.packer.string(), {"-c", "ico", workIco.string(), "-o", stagedIco.string()});
            });
        });
    }
    std::optional<threads::SideTask> hicolorCopy;
    if (formats.hicolor) {
        const fs::path workThemes = workFolder.path / "themes";
        toldAfter([&] { gatherSides(sides, kHicolorSides, workThemes, hicolorFile, baseName); });
        hicolorCopy.emplace([&, workThemes] { replacement->stageCopyOf(workThemes / "hicolor", "hicolor"); });
    }
    std::optional<threads::SideTask> keptCopy;
    if (keepIconset)
        keptCopy.emplace([&] { replacement->stageCopyOf(workIconset, iconsetName); });

    std::vector<fs::path> committed;
    Result result{{}, std::nullopt, std::nullopt, {}};
    if (formats.icns) {
        const auto pack = [&] { toldAfter([&] { runCommand(packer, icnsPackerArguments); }); };
        inPlace([&] {
            try {
                toldAfter([&] { icnsPacker->finish(); });
            } catch (const files::FileError& error) {
                // The copy beside it may have taken the room the icon alone would have had. As
                // when the icon came first, it is packed again on its own and the copy made after
                // it, so a full disk names the item that does not fit.
                if (!keptCopy || !error.isDiskFull())
                    throw;
                try {
                    keptCopy->wait();
                } catch (...) {
                }
                keptCopy.reset();
                std::error_code ignored;
                fs::remove_all(replacement->stagedPath(iconsetName), ignored);
                pack();
                keptCopy.emplace([&] { replacement->stageCopyOf(workIconset, iconsetName); });
            }
        });
        refuseMissing(icnsName);
        committed.push_back(icnsName);
        result.icnsURL = icnsFile;
    }
    if (keptCopy) {
        inPlace([&] { keptCopy->wait(); });
        committed.push_back(iconsetName);
        result.iconsetURL = outputDirectory / iconsetName;
    }
    if (icoPacking) {
        inPlace([&] { icoPacking->wait(); });
        refuseMissing(icoName);
        committed.push_back(icoName);
        result.icoURL = outputDirectory / icoName;
    }
    if (hicolorCopy) {
        inPlace([&] { hicolorCopy->wait(); });
        // The theme's folders are shared with other applications' pictures: only this name's
        // files are replaced, in folders the commit makes where they are missing.
        for (const fs::path& file : hicolorFiles(baseName)) {
            committed.push_back(file);
            result.hicolorURLs.push_back(outputDirectory / file);
        }
    }
    replacement->commit(committed);
    // The older outputs the commit swapped out go with the staging folder, then the work folder.
    replacement.reset();
    return result;
}

}  // namespace glyphmill::engine
