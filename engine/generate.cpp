#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

#include "engine/child_process.hpp"
#include "engine/command_runner.hpp"
#include "engine/format_folders.hpp"
#include "engine/icon_generator.hpp"
#include "engine/parallel_commands.hpp"
#include "engine/resizes.hpp"
#include "engine/sanitized_filename.hpp"
#include "engine/source_header_check.hpp"
#include "platform/files/atomic_write.hpp"
#include "platform/files/file_error.hpp"
#include "platform/files/replacement.hpp"
#include "platform/files/run_folder.hpp"
#include "platform/files/stale_items.hpp"
#include "platform/files/temporary_names.hpp"
#include "platform/image/shared_picture.hpp"
#include "platform/threads/step_run.hpp"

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

namespace {

// The ranks of a generation's failures, earliest first: the failure reported is the one running
// these steps one after another in this order would meet. The source's proof is done beside the
// resizes, yet outranks every failure but the source's reading; the staging folder is made
// beside them too, but its failure comes after theirs; the packers and the copies run at once,
// and rank in the order they are waited for.
enum GenerationRank : std::size_t {
    kReadSource,
    kReadDrawn,
    kSourceDecodes,
    kNameLength,
    kWorkFolder,
    kWorkFolders,
    kSourceCopy,
    kResizes,  // one part per resize
    kStaging,
    kIcnsPackerStart,
    kIcoGathering,
    kHicolorGathering,
    kIcnsPacking,
    kIcnsMissing,
    kKeptCopy,
    kIcoPacking,
    kIcoMissing,
    kHicolorCopy,
    kCommit,
};

// The sides of `drawn` that `formats` hold: the others are not looked at.
DrawnPictures drawnAsked(const DrawnPictures& drawn, const OutputFormats& formats)
{
    DrawnPictures asked;
    for (const auto& [side, file] : drawn)
        if (formatsHoldSide(formats, side))
            asked.emplace(side, file);
    return asked;
}

// Which sides are drawn, before their bytes are read: enough to plan the resizes' shape.
DrawnBytes drawnShape(const DrawnPictures& drawn)
{
    DrawnBytes shape;
    for (const auto& [side, file] : drawn)
        shape.emplace(side, std::vector<std::uint8_t>{});
    return shape;
}

// What one generation knows and makes, shared by its steps.
struct Generation {
    Generation(const fs::path& from, const fs::path& outputDirectory, const std::string& outputName, bool keepIconset,
               const OutputFormats& formats, const Toolset& tools, const DrawnPictures& drawn)
        : from(from), outputDirectory(outputDirectory), formats(formats), tools(tools),
          drawn(drawnAsked(drawn, formats)), keepIconset(keepIconset && formats.icns),
          baseName(sanitizedFilename(outputName)), temporary(temporaryDirectory()), icnsName(baseName + ".icns"),
          iconsetName(baseName + std::string(kIconsetExtension)), icoName(baseName + ".ico"),
          icnsFile(outputDirectory / icnsName), firstItem(formats.icns  ? icnsFile
                                                          : formats.ico ? outputDirectory / icoName
                                                                        : outputDirectory / "hicolor"),
          resizes(planResizes({}, {}, {}, formats, tools, drawnShape(this->drawn)))
    {
    }

    // A failure in the work folder is told against the temporary folder, and what it kept from
    // being made.
    files::FileError inTemporary(const files::FileError& error) const
    {
        return error.at(temporary).makingInTemporaryFolder(firstItem);
    }

    // A file a tool could not write or read is told against the user's own item: the
    // destination's for what was staged for it, the temporary folder for the work folder's files.
    files::FileError toldToTheUser(const files::FileError& error) const
    {
        if (!stagingFolder.empty())
            if (const auto name = firstNameWithin(error.path(), stagingFolder))
                return error.at(outputDirectory / *name);
        if (!workFolder.path.empty() && firstNameWithin(error.path(), workFolder.path))
            return inTemporary(error);
        return error;
    }

    // A destination moved away meanwhile is told as such, not as whatever failed for its lack.
    template <typename Step>
    void inPlace(Step step) const
    {
        try {
            step();
        } catch (...) {
            replacement->refuseIfMoved();
            throw;
        }
    }

    void refuseMissing(const fs::path& name) const
    {
        std::error_code missing;
        if (!fs::is_regular_file(fs::symlink_status(replacement->stagedPath(name), missing)))
            inPlace([] { throw IconGeneratorError::outputNotCreated(); });
    }

    const fs::path from;
    const fs::path outputDirectory;
    const OutputFormats formats;
    const Toolset& tools;
    const DrawnPictures drawn;  // only the sides some format holds
    const bool keepIconset;
    const std::string baseName;
    const fs::path temporary;
    const fs::path icnsName;
    const fs::path iconsetName;
    const fs::path icoName;
    const fs::path icnsFile;
    // The first item asked for stands for them all when the staging folder cannot be made, or
    // the temporary folder has no room for the work.
    const fs::path firstItem;
    const ResizePlan resizes;  // its shape only: the commands name the work folder, made later

    std::vector<std::uint8_t> source;
    std::optional<image::SharedPictureWriter> sharedSource;  // reads `source`
    DrawnBytes drawnBytes;
    files::ClaimedItem workFolder;
    fs::path workIconset;
    fs::path workSides;
    fs::path sourceCopy;
    SideFiles sides;
    std::optional<files::Replacement> replacement;
    fs::path stagingFolder;
    std::vector<std::string> icnsPackerArguments;
    RunCancellation icnsPackerCancellation;
    std::optional<StartedCommand> icnsPacker;
    bool packIcnsAlone = false;
    std::exception_ptr keptCopyFailure;
    IconGenerator::Result result{{}, std::nullopt, std::nullopt, {}};
};

// The packer run to its end, told as the program it stands in for.
void runPacker(const Generation& g, const std::vector<std::string>& arguments)
{
    RunCancellation never;
    runCommand(g.tools.packer.string(), arguments, never, {}, std::string(kPackerName));
}

using threads::Place;
using threads::Step;
using threads::StepId;
using threads::StepRun;

// Decoding the source proves it, and the resizes follow its rows as they come: as soon as it is
// read, on a thread of its own, made before the resizes start so that their starts do not hold it
// up. Resizes one after another wait for it instead, so that a source that does not decode starts
// none.
void addSourceDecode(StepRun& run, Generation& g)
{
    using Copying = image::SharedPictureWriter::Copying;
    const bool atOnce = g.resizes.parallelism > 1;
    run.add({.rank = {kSourceDecodes}, .work = [&g](std::size_t) {
                 if (g.resizes.commands.empty())
                     return;
                 if (std::optional<image::SharedPictureWriter> made = image::SharedPictureWriter::create(g.source))
                     g.sharedSource.emplace(std::move(*made));
             }});
    run.add(
        {.rank = {kSourceDecodes}, .place = atOnce ? Place::beside : Place::here, .work = [&g, atOnce](std::size_t) {
             if (!g.sharedSource || !g.sharedSource->decode(atOnce ? Copying::beside : Copying::byDecode))
                 checkSourceDecodes(g.source, g.from);
         }});
}

// Up to the resizes: the source read and its name checked, the work folder made with the
// private copy of the source every resize reads, never the source's path. The folders' failures
// are told against the temporary folder, the one the user can mend or point TMPDIR elsewhere
// from, and what it kept from being made: the work folder's name means nothing to them.
void addPreparation(StepRun& run, Generation& g)
{
    // The file may have changed since it was accepted, and may change again while the icon is
    // made: it is read once, here, and its name and size checked before anything is made.
    run.add({.rank = {kReadSource}, .work = [&g](std::size_t) { g.source = readSource(g.from); }});
    addSourceDecode(run, g);
    // The drawn pictures are read once too, and proven whole, before anything is made.
    run.add({.rank = {kReadDrawn}, .work = [&g](std::size_t) {
                 for (const auto& [side, file] : g.drawn)
                     g.drawnBytes.emplace(side, readDrawnPicture(side, file));
             }});
    run.add({.rank = {kNameLength},
             .work = [&g](std::size_t) { refuseNameTooLong(g.baseName, g.temporary, g.outputDirectory); }});
    run.add({.rank = {kWorkFolder}, .work = [&g, &run](std::size_t) {
                 try {
                     g.workFolder = files::createRunFolder(g.temporary, kWorkFolderPrefix);
                 } catch (const files::FileError& error) {
                     throw g.inTemporary(error);
                 }
                 // The folder's name is fresh, so everything in it is this generation's own.
                 run.atEnd(
                     [&g] { files::removeRunFolder(AT_FDCWD, g.workFolder.path.string(), g.workFolder.fd.get()); });
                 g.workIconset = g.workFolder.path / g.iconsetName;
                 g.workSides = g.workFolder.path / "sides";
                 g.sourceCopy = g.workFolder.path / kSourceCopyName;
             }});
    run.add({.rank = {kWorkFolders}, .work = [&g](std::size_t) {
                 for (const fs::path& folder : {g.workIconset, g.workSides}) {
                     if (folder == g.workIconset && !g.formats.icns)
                         continue;
                     std::error_code error;
                     if (!fs::create_directory(folder, error) && error)
                         throw g.inTemporary(files::FileError(files::FileAction::makeFolder, g.temporary, error));
                 }
             }});
    run.add({.rank = {kSourceCopy}, .work = [&g](std::size_t) {
                 try {
                     writePrivateCopy(g.sourceCopy, g.source);
                 } catch (const files::FileError& error) {
                     throw g.inTemporary(error);
                 }
             }});
}

// The variable that tells a tool where it is handed the shared source.
std::string sharedSourceVariable()
{
    static_assert(image::kSharedPictureDescriptor == kHandedDescriptor);
    return std::string(image::kSharedPictureVariable) + "=" + std::to_string(kHandedDescriptor);
}

// Each resize is handed the source decoded once for them all, where it can be decoded that way;
// the tool checks that it holds the picture of exactly the file it reads, and decodes the file
// itself otherwise.
void handSharedSource(const Generation& g, std::vector<Command>& commands)
{
    if (!g.sharedSource)
        return;
    for (Command& command : commands) {
        command.environment.push_back(sharedSourceVariable());
        command.handedFd = g.sharedSource->descriptor();
    }
}

// The resizes, and beside them on the calling thread what waits for no picture: what runs killed
// before their clean-up left behind (only items no live run holds, so never this run's own
// folders) and the staging folder every output is made in beside its target. Returns the step
// whose end is the end of every resize.
StepId addResizes(StepRun& run, Generation& g, CommandBatch& batch)
{
    run.add({.rank = {kResizes}, .work = [&g, &batch](std::size_t) {
                 ResizePlan plan =
                     planResizes(g.sourceCopy, g.workIconset, g.workSides, g.formats, g.tools, g.drawnBytes);
                 writeDrawnFiles(plan);
                 g.sides = std::move(plan.fileOf);
                 handSharedSource(g, plan.commands);
                 batch.setCommands(std::move(plan.commands));
             }});
    std::vector<Step> alongside;
    alongside.push_back({.rank = {kStaging}, .work = [&g, &run](std::size_t) {
                             files::removeStaleItems(g.temporary, kWorkFolderPrefix);
                             files::removeStaleItems(g.outputDirectory, files::kHiddenPrefix);
                             try {
                                 g.replacement.emplace(g.outputDirectory);
                             } catch (const files::FileError& error) {
                                 throw files::FileError(files::FileAction::write, g.firstItem, error.code());
                             }
                             g.stagingFolder = g.replacement->stagedPath(g.icnsName).parent_path();
                             // The older outputs a commit swapped out go with the staging folder,
                             // before the work folder.
                             run.atEnd([&g] { g.replacement.reset(); });
                         }});
    return batch.addTo(run, kResizes, std::move(alongside));
}

// The .icns packer, started on the calling thread, which outlives it.
void startIcnsPacker(Generation& g)
{
    g.icnsPackerArguments = {"-c", "icns", g.workIconset.string(), "-o",
                             g.replacement->stagedPath(g.icnsName).string()};
    // The source decoded whole proves the largest entry, a copy of its image data.
    std::vector<std::string> environment;
    int handed = -1;
    if (g.sharedSource) {
        environment.push_back(sharedSourceVariable());
        handed = g.sharedSource->descriptor();
    }
    g.inPlace([&] {
        g.icnsPacker.emplace(g.tools.packer.string(), g.icnsPackerArguments, g.icnsPackerCancellation, environment,
                             std::string(kPackerName), handed);
    });
}

// A packer that can be held back is started as soon as its output's place is made, while the
// resizes run, and released once they have all ended: the whole of its start is then off the
// generation's path. Any other is started once they have ended, before the threads beside the
// caller are made, since making a thread holds up a start in this process.
void addIcnsPackerStart(StepRun& run, Generation& g, StepId resizesEnd)
{
    run.add({.rank = {kIcnsPackerStart}, .work = [&g](std::size_t) {
                 if (!g.sharedSource || !g.tools.packerWaitsWhenHeld || g.resizes.parallelism <= 1)
                     return;
                 g.sharedSource->holdPackers();
                 startIcnsPacker(g);
             }});
    run.add({.rank = {kIcnsPackerStart}, .after = {resizesEnd}, .work = [&g](std::size_t) {
                 if (g.icnsPacker)
                     g.sharedSource->releasePackers();
                 else
                     startIcnsPacker(g);
             }});
}

// The .ico's packing and the icon theme's copy, each from a folder of the sides gathered for it,
// beside the .icns packer. Returns the steps beside the caller.
std::vector<StepId> addSideFormats(StepRun& run, Generation& g, StepId resizesEnd)
{
    std::vector<StepId> beside;
    if (g.formats.ico) {
        run.add({.rank = {kIcoGathering}, .after = {resizesEnd}, .work = [&g](std::size_t) {
                     gatherSides(
                         g.sides, kIcoSides, g.workFolder.path / "ico",
                         [](std::uint32_t side, const std::string&) { return fs::path(sideFileName(side)); },
                         g.baseName);
                 }});
        beside.push_back(run.add({.rank = {kIcoPacking}, .place = Place::beside, .work = [&g](std::size_t) {
                                      g.inPlace([&g] {
                                          runPacker(g, {"-c", "ico", (g.workFolder.path / "ico").string(), "-o",
                                                        g.replacement->stagedPath(g.icoName).string()});
                                      });
                                  }}));
    }
    if (g.formats.hicolor) {
        const auto themes = [&g] { return g.workFolder.path / "themes"; };
        run.add({.rank = {kHicolorGathering}, .after = {resizesEnd}, .work = [&g, themes](std::size_t) {
                     gatherSides(g.sides, kHicolorSides, themes(), hicolorFile, g.baseName);
                 }});
        beside.push_back(run.add({.rank = {kHicolorCopy}, .place = Place::beside, .work = [&g, themes](std::size_t) {
                                      g.inPlace([&] { g.replacement->stageCopyOf(themes() / "hicolor", "hicolor"); });
                                  }}));
    }
    return beside;
}

// The kept folder's copy, beside the .icns packer (or, made again after the icon, on the
// calling thread); its failure is kept for the step that waits for it, since a full disk may yet
// have it made again after the icon.
Step keptCopy(Generation& g, Place place, std::vector<StepId> after, std::function<bool()> when = {})
{
    return {.rank = {kKeptCopy},
            .place = place,
            .after = std::move(after),
            .work =
                [&g](std::size_t) {
                    try {
                        g.replacement->stageCopyOf(g.workIconset, g.iconsetName);
                    } catch (...) {
                        g.keptCopyFailure = std::current_exception();
                    }
                },
            .when = std::move(when)};
}

// The .icns packer waited for, and the kept copy made beside it. When the packer fails for a full
// disk, the copy may have taken the room the icon alone would have had: as when the icon came
// first, it is packed again on its own and the copy made after it, so a full disk names the item
// that does not fit. Returns the steps beside the caller.
std::vector<StepId> addIcnsAndKeptCopy(StepRun& run, Generation& g, StepId resizesEnd)
{
    std::vector<StepId> beside;
    if (g.keepIconset)
        beside.push_back(run.add(keptCopy(g, Place::beside, {resizesEnd})));
    if (g.formats.icns)
        run.add({.rank = {kIcnsPacking},
                 .work =
                     [&g](std::size_t) {
                         if (!g.icnsPacker)
                             return;
                         g.inPlace([&g] {
                             try {
                                 g.icnsPacker->finish();
                             } catch (const files::FileError& error) {
                                 if (!g.keepIconset || !error.isDiskFull())
                                     throw;
                                 g.packIcnsAlone = true;
                             }
                         });
                     },
                 .cancel = [&g](std::size_t) { g.icnsPackerCancellation.cancel(); },
                 .closes = true});
    if (g.keepIconset) {
        const auto alone = [&g] { return g.packIcnsAlone; };
        const StepId packedAlone = run.add({.rank = {kIcnsPacking},
                                            .after = beside,
                                            .work =
                                                [&g](std::size_t) {
                                                    g.keptCopyFailure = nullptr;
                                                    std::error_code ignored;
                                                    fs::remove_all(g.replacement->stagedPath(g.iconsetName), ignored);
                                                    g.inPlace([&g] { runPacker(g, g.icnsPackerArguments); });
                                                },
                                            .when = alone});
        run.add(keptCopy(g, Place::here, {packedAlone}, alone));
    }
    if (g.formats.icns)
        run.add({.rank = {kIcnsMissing}, .work = [&g](std::size_t) { g.refuseMissing(g.icnsName); }});
    if (g.keepIconset)
        run.add({.rank = {kKeptCopy}, .after = beside, .work = [&g](std::size_t) {
                     g.inPlace([&g] {
                         if (g.keptCopyFailure)
                             std::rethrow_exception(g.keptCopyFailure);
                     });
                 }});
    return beside;
}

// Every output replaces its target together with the others, once all are complete: the older
// ones stay in place, whole, until then, and a failure on the way replaces nothing.
void addCommit(StepRun& run, Generation& g, std::vector<StepId> beside)
{
    run.add({.rank = {kCommit}, .after = std::move(beside), .work = [&g](std::size_t) {
                 std::vector<fs::path> committed;
                 if (g.formats.icns) {
                     committed.push_back(g.icnsName);
                     g.result.icnsURL = g.icnsFile;
                 }
                 if (g.keepIconset) {
                     committed.push_back(g.iconsetName);
                     g.result.iconsetURL = g.outputDirectory / g.iconsetName;
                 }
                 if (g.formats.ico) {
                     committed.push_back(g.icoName);
                     g.result.icoURL = g.outputDirectory / g.icoName;
                 }
                 // The theme's folders are shared with other applications' pictures: only this
                 // name's files are replaced, in folders the commit makes where they are missing.
                 if (g.formats.hicolor)
                     for (const fs::path& file : hicolorFiles(g.baseName)) {
                         committed.push_back(file);
                         g.result.hicolorURLs.push_back(g.outputDirectory / file);
                     }
                 g.replacement->commit(committed);
             }});
}

}  // namespace

IconGenerator::Result IconGenerator::generate(const fs::path& from, const fs::path& outputDirectory,
                                              const std::string& outputName, bool keepIconset,
                                              const OutputFormats& formats, const Toolset& tools,
                                              const DrawnPictures& drawn)
{
    Generation g(from, outputDirectory, outputName, keepIconset, formats, tools, drawn);
    CommandBatch resizes(g.resizes.commands.size(), g.resizes.parallelism, g.resizes.startOrder);
    StepRun run;
    addPreparation(run, g);
    const StepId resizesEnd = addResizes(run, g, resizes);
    if (formats.icns)
        addIcnsPackerStart(run, g, resizesEnd);
    std::vector<StepId> beside = addSideFormats(run, g, resizesEnd);
    for (const StepId step : addIcnsAndKeptCopy(run, g, resizesEnd))
        beside.push_back(step);
    addCommit(run, g, std::move(beside));
    try {
        run.run();
    } catch (const files::FileError& error) {
        throw g.toldToTheUser(error);
    }
    return g.result;
}

}  // namespace glyphmill::engine
