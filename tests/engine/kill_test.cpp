#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/files/stale_items.hpp"
#include "platform/files/temporary_names.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::engine {
namespace {

namespace fs = std::filesystem;
using Snapshot = std::map<std::string, std::string>;  // file name → content

Snapshot snapshotOf(const fs::path& folder)
{
    Snapshot files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = testing::fileContent(entry.path());
    return files;
}

// Runs one generation with the real tools in a process group of its own, killing the whole
// group after the `killAt`-th file-system call (0: never). Returns the count of those calls.
class KilledGeneration : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Orphaned tools of a killed run come to this process, so they can be waited for.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        fs::create_directories(destination);
        fs::create_directories(temporary);
        testing::writePng(source, 1024, 1024);
        std::ofstream(counter, std::ios::binary) << std::string(8, '\0');
    }

    std::uint64_t run(std::uint64_t killAt, bool swaps = true, bool allFormats = false)
    {
        return runInto(destination, killAt, swaps, allFormats, "logo", true);
    }

    // Another run into `into`: it finds what a killed one left, settles it and sweeps it first.
    void nextRun(const fs::path& into, bool swaps)
    {
        runInto(into, 0, swaps, false, "other", false);
        fs::remove(into / "other.icns");
    }

    std::uint64_t runInto(const fs::path& into, std::uint64_t killAt, bool swaps, bool allFormats, const char* name,
                          bool keep)
    {
        std::ofstream(counter, std::ios::binary | std::ios::trunc) << std::string(8, '\0');
        const pid_t child = ::fork();
        if (child == 0) {
            ::setpgid(0, 0);
            ::setenv("TMPDIR", temporary.c_str(), 1);
            ::setenv("LD_PRELOAD", GLYPHMILL_KILL_SHIM, 1);
            ::setenv("GLYPHMILL_KILL_COUNTER", counter.c_str(), 1);
            if (!swaps)
                ::setenv("GLYPHMILL_NO_SWAP", "1", 1);
            if (killAt > 0)
                ::setenv("GLYPHMILL_KILL_AT", std::to_string(killAt).c_str(), 1);
            // A sanitizer runtime would refuse to start behind the preloaded library.
            const char* sanitizer = std::getenv("ASAN_OPTIONS");
            ::setenv(
                "ASAN_OPTIONS",
                ((sanitizer ? std::string(sanitizer) + ":" : std::string()) + "verify_asan_link_order=0").c_str(), 1);
            ::execl(GLYPHMILL_DRIVER, GLYPHMILL_DRIVER, source.c_str(), into.c_str(), name, keep ? "1" : "0",
                    GLYPHMILL_SIPS, GLYPHMILL_ICONUTIL, allFormats ? "all" : static_cast<char*>(nullptr),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Every process of the group has ended before the destination is looked at.
        while (::waitpid(-child, nullptr, 0) > 0 || errno == EINTR) {}
        if (killAt == 0)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        else
            EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        const std::string count = testing::fileContent(counter);
        std::uint64_t value = 0;
        std::memcpy(&value, count.data(), sizeof value);
        return value;
    }

    // Each killed run starts from the same state, so its points line up with the first run's:
    // the leftovers of the one before are cleared here, not by the sweep (tested on its own).
    void clearLeftovers()
    {
        for (const auto& entry : fs::directory_iterator(destination))
            if (entry.path().filename().string().rfind(".glyphmill-", 0) == 0)
                fs::remove_all(entry.path());
        for (const auto& entry : fs::directory_iterator(temporary))
            fs::remove_all(entry.path());
    }

    void putOlderOutputs(bool allFormats)
    {
        fs::remove_all(destination / "logo.icns");
        fs::remove_all(destination / "logo.iconset");
        std::ofstream(destination / "logo.icns", std::ios::binary) << "older icon";
        fs::create_directory(destination / "logo.iconset");
        std::ofstream(destination / "logo.iconset" / "mine.png", std::ios::binary) << "older";
        if (!allFormats)
            return;
        // The other formats' older outputs, and another program's picture in the shared theme.
        fs::remove_all(destination / "logo.ico");
        fs::remove_all(destination / "hicolor");
        std::ofstream(destination / "logo.ico", std::ios::binary) << "older ico";
        fs::create_directories(destination / kThemeApps);
        std::ofstream(destination / kThemeApps / "logo.png", std::ios::binary) << "older 16";
        std::ofstream(destination / kThemeApps / "other.png", std::ios::binary) << "another program's";
    }

    // Every output of the killed run's name, as one set: the icon, the kept folder's files and,
    // with every format, the .ico and the theme's files.
    Snapshot outputsOf(const fs::path& into, bool allFormats) const
    {
        Snapshot all;
        if (fs::is_regular_file(into / "logo.icns"))
            all["logo.icns"] = testing::fileContent(into / "logo.icns");
        if (fs::is_directory(into / "logo.iconset"))
            for (const auto& [file, content] : snapshotOf(into / "logo.iconset"))
                all["logo.iconset/" + file] = content;
        if (!allFormats)
            return all;
        if (fs::is_regular_file(into / "logo.ico"))
            all["logo.ico"] = testing::fileContent(into / "logo.ico");
        if (fs::is_directory(into / "hicolor"))
            for (const auto& entry : fs::recursive_directory_iterator(into / "hicolor"))
                if (entry.is_regular_file())
                    all[entry.path().lexically_relative(into).string()] = testing::fileContent(entry.path());
        return all;
    }

    // Nothing of ours is left beside the outputs or in the temporary folder.
    void expectNoHiddenFolder(const fs::path& into)
    {
        for (const auto& entry : fs::directory_iterator(into))
            EXPECT_NE(entry.path().filename().string().rfind(".glyphmill-", 0), 0u) << entry.path().filename();
        EXPECT_TRUE(fs::is_empty(temporary)) << "work folders of killed runs are left";
    }

    // A real generation killed at each of its calls in turn, then another run of another name
    // into the same folder: once that has ended, every output of the killed run's name comes
    // from one run, the older one or the killed one complete, never a mix, and nothing hidden is
    // left. Without swaps a folder is replaced in two renames, and each older file that can be
    // put back again keeps a second name meanwhile; with every format the theme's pictures are
    // nine files of one name in nine folders beside another program's picture, which stays.
    void killAtEveryPoint(bool swaps, bool allFormats = false)
    {
        const auto run = [&](std::uint64_t killAt) { return this->run(killAt, swaps, allFormats); };
        putOlderOutputs(allFormats);
        const Snapshot older = outputsOf(destination, allFormats);
        const std::uint64_t calls = run(0);
        ASSERT_GT(calls, 20u) << "the preloaded counter did not see the run";
        const Snapshot newer = outputsOf(destination, allFormats);
        ASSERT_EQ(newer.size(), allFormats ? 1u + 10u + 1u + 9u + 1u : 11u);

        std::uint64_t olderLeft = 0;
        for (std::uint64_t point = 1; point <= calls; ++point) {
            SCOPED_TRACE("killed after call " + std::to_string(point) + " of " + std::to_string(calls));
            putOlderOutputs(allFormats);
            run(point);
            nextRun(destination, swaps);
            const Snapshot now = outputsOf(destination, allFormats);
            EXPECT_TRUE(now == older || now == newer)
                << now.size() << " files, of which "
                << std::count_if(now.begin(), now.end(),
                                 [&](const auto& file) {
                                     const auto in = newer.find(file.first);
                                     return in != newer.end() && in->second == file.second;
                                 })
                << " new";
            olderLeft += now == older;
            expectNoHiddenFolder(destination);
            clearLeftovers();
        }
        EXPECT_GT(olderLeft, 0u);
        EXPECT_LT(olderLeft, calls) << "no kill came late enough to leave the new outputs";

        run(0);
        EXPECT_EQ(outputsOf(destination, allFormats), newer);
        expectNoHiddenFolder(destination);
    }

    testing::TempFolder root;
    const fs::path source = root / "logo.png";
    const fs::path destination = root / "dest";
    const fs::path temporary = root / "tmp";
    const fs::path counter = root / "counter";
    const fs::path kThemeApps = fs::path("hicolor") / "16x16" / "apps";
};

// Without swaps, a kill between the two renames that replace the kept folder leaves the older
// folder aside in the hidden one and nothing under its name. The folder then comes back with
// other inode numbers, as from a remount of a file system that keeps none (copied here with its
// times, modes and owner, which such a remount keeps): the next run still knows the hidden folder
// as the killed run's and puts the older outputs back.
TEST_F(KilledGeneration, AfterARemountTheOlderIconsetIsBack)
{
    putOlderOutputs(false);
    const Snapshot older = outputsOf(destination, false);
    const std::uint64_t calls = run(0, false);
    int between = 0;
    for (std::uint64_t point = 1; point <= calls; ++point) {
        putOlderOutputs(false);
        run(point, false);
        if (fs::exists(destination / "logo.iconset")) {
            clearLeftovers();
            continue;
        }
        SCOPED_TRACE("killed after call " + std::to_string(point));
        ++between;
        const fs::path remounted = root / "remounted";
        fs::remove_all(remounted);
        const std::string copy = "cp -a '" + destination.string() + "' '" + remounted.string() + "'";
        ASSERT_EQ(std::system(copy.c_str()), 0);
        nextRun(remounted, false);
        EXPECT_EQ(outputsOf(remounted, false), older);
        expectNoHiddenFolder(remounted);
        clearLeftovers();
    }
    EXPECT_GT(between, 0) << "no kill fell between the kept folder's two renames";
}

TEST_F(KilledGeneration, LeavesTheOlderOrTheCompleteNewOutputsAtEveryPoint)
{
    killAtEveryPoint(true);
}

TEST_F(KilledGeneration, WithoutSwapsLosesNoOlderOutputAtAnyPoint)
{
    killAtEveryPoint(false);
}

TEST_F(KilledGeneration, EveryFormatComesFromOneRunAtEveryPoint)
{
    killAtEveryPoint(true, true);
}

TEST_F(KilledGeneration, WithoutSwapsEveryFormatComesFromOneRunAtEveryPoint)
{
    killAtEveryPoint(false, true);
}

}  // namespace
}  // namespace glyphmill::engine
