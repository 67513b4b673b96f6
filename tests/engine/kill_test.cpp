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

// The names a user sees: everything but our hidden ones.
std::vector<std::string> visibleNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".glyphmill-", 0) != 0)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
            ::execl(GLYPHMILL_DRIVER, GLYPHMILL_DRIVER, source.c_str(), destination.c_str(), "logo", "1",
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

    // The theme's files of every side, by path below the destination.
    Snapshot themeOf() const
    {
        Snapshot files;
        for (const auto& entry : fs::recursive_directory_iterator(destination / "hicolor"))
            if (entry.is_regular_file())
                files[entry.path().lexically_relative(destination).string()] = testing::fileContent(entry.path());
        return files;
    }

    // At every point of a real generation the icon is the older one or the complete new one, the
    // kept folder likewise, and a later run removes whatever the killed ones left. Where the file
    // system cannot swap, a folder is replaced in two renames, and a kill between them leaves the
    // older one aside until the next sweep puts it back: the kept folder is looked at after one.
    // With every format, the .ico too is one or the other, and each of the theme's pictures;
    // the other program's picture beside them stays.
    void killAtEveryPoint(bool swaps, bool allFormats = false)
    {
        const auto run = [&](std::uint64_t killAt) { return this->run(killAt, swaps, allFormats); };
        const std::vector<std::string> visible =
            allFormats ? std::vector<std::string>{"hicolor", "logo.icns", "logo.ico", "logo.iconset"}
                       : std::vector<std::string>{"logo.icns", "logo.iconset"};
        putOlderOutputs(allFormats);
        const Snapshot olderTheme = allFormats ? themeOf() : Snapshot{};
        const std::uint64_t calls = run(0);
        ASSERT_GT(calls, 20u) << "the preloaded counter did not see the run";
        const std::string newIcon = testing::fileContent(destination / "logo.icns");
        const Snapshot newIconset = snapshotOf(destination / "logo.iconset");
        ASSERT_EQ(newIconset.size(), 10u);
        const Snapshot olderIconset = {{"mine.png", "older"}};
        const std::string newIco = allFormats ? testing::fileContent(destination / "logo.ico") : "";
        const Snapshot newTheme = allFormats ? themeOf() : Snapshot{};
        if (allFormats) {
            ASSERT_EQ(newTheme.size(), 10u);
        }

        for (std::uint64_t point = 1; point <= calls; ++point) {
            SCOPED_TRACE("killed after call " + std::to_string(point) + " of " + std::to_string(calls));
            clearLeftovers();
            putOlderOutputs(allFormats);
            run(point);
            ASSERT_TRUE(fs::is_regular_file(destination / "logo.icns"));
            const std::string icon = testing::fileContent(destination / "logo.icns");
            EXPECT_TRUE(icon == "older icon" || icon == newIcon) << icon.size() << " bytes";
            if (!swaps)
                files::removeStaleItems(destination, files::kHiddenPrefix);
            ASSERT_TRUE(fs::is_directory(destination / "logo.iconset"));
            const Snapshot iconset = snapshotOf(destination / "logo.iconset");
            EXPECT_TRUE(iconset == olderIconset || iconset == newIconset) << iconset.size() << " files";
            EXPECT_EQ(visibleNames(destination), visible);
            if (allFormats) {
                const std::string ico = testing::fileContent(destination / "logo.ico");
                EXPECT_TRUE(ico == "older ico" || ico == newIco) << ico.size() << " bytes";
                const Snapshot theme = themeOf();
                for (const auto& [file, content] : theme) {
                    const auto older = olderTheme.find(file);
                    EXPECT_TRUE(content == newTheme.at(file) ||
                                (older != olderTheme.end() && content == older->second))
                        << file;
                }
                for (const auto& [file, content] : olderTheme)
                    EXPECT_TRUE(theme.contains(file)) << file << " is lost";
            }
        }

        run(0);
        if (allFormats) {
            EXPECT_EQ(testing::fileContent(destination / "logo.ico"), newIco);
            EXPECT_EQ(themeOf(), newTheme);
        }
        EXPECT_EQ(testing::fileContent(destination / "logo.icns"), newIcon);
        EXPECT_EQ(snapshotOf(destination / "logo.iconset"), newIconset);
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(destination))
            all.push_back(entry.path().filename().string());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, visible);
        EXPECT_TRUE(fs::is_empty(temporary)) << "work folders of killed runs are left";
    }

    testing::TempFolder root;
    const fs::path source = root / "logo.png";
    const fs::path destination = root / "dest";
    const fs::path temporary = root / "tmp";
    const fs::path counter = root / "counter";
    const fs::path kThemeApps = fs::path("hicolor") / "16x16" / "apps";
};

TEST_F(KilledGeneration, LeavesTheOlderOrTheCompleteNewOutputsAtEveryPoint)
{
    killAtEveryPoint(true);
}

TEST_F(KilledGeneration, WithoutSwapsLosesNoOlderOutputAtAnyPoint)
{
    killAtEveryPoint(false);
}

// The theme's pictures are nine files of one name in nine folders, replaced where the other
// formats are, without swaps the harder way: each older picture set aside on its own.
TEST_F(KilledGeneration, WithoutSwapsEveryFormatIsTheOlderOrTheCompleteNewAtEveryPoint)
{
    killAtEveryPoint(false, true);
}

}  // namespace
}  // namespace glyphmill::engine
