/*
 * Checks how resized pictures are gathered into a theme folder tree. One test confirms that the
 * gathered file is a second name of the resized one and not a copy. The other spoils the folder
 * beforehand in two ways and checks the action, path and system error carried by the exception.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/format_folders.hpp"
#include "platform/files/file_error.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::engine {
namespace {

namespace fs = std::filesystem;

TEST(GatherSides, GivesEachSideASecondNameOfTheSameFile)
{
    testing::TempFolder folder;
    const fs::path resized = folder / "icon_16x16.png";
    std::ofstream(resized) << "sixteen";
    gatherSides({{16, resized}}, std::array<std::uint32_t, 1>{16}, folder / "themes", hicolorFile, "logo");

    const fs::path named = folder / "themes" / "hicolor" / "16x16" / "apps" / "logo.png";
    struct stat a {};
    struct stat b {};
    ASSERT_EQ(::stat(resized.c_str(), &a), 0);
    ASSERT_EQ(::stat(named.c_str(), &b), 0);
    // Equal inode numbers mean one file with two names, given that both lie on the same file
    // system; a copy would have its own number.
    EXPECT_EQ(a.st_ino, b.st_ino);
}

// Each failure is the file layer's, naming the item of the work folder that could not be made, so
// that the generation tells it against the temporary folder in the user's words.
TEST(GatherSides, AFailureNamesWhatCouldNotBeMade)
{
    // One way to make the gathering fail, with the three facts the error must carry.
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path&)> prepare;  // returns the folder to gather into
        files::FileAction action;
        const char* failedItem;  // below that folder
        int error;
    };
    const Case cases[] = {
        {"a file where a folder must be made",
         [](const fs::path& root) {
             // A plain file stands where a parent folder is needed, so making anything below it
             // gives ENOTDIR.
             std::ofstream(root / "themes") << "in the way";
             return root / "themes";
         },
         files::FileAction::makeFolder, "hicolor/16x16/apps", ENOTDIR},
        {"the resized file gone",
         [](const fs::path& root) {
             // The folders can still be made, but the second name has nothing to refer to. The
             // expected path is the name being created, not the missing picture.
             fs::remove(root / "icon_16x16.png");
             return root / "themes";
         },
         files::FileAction::write, "hicolor/16x16/apps/logo.png", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder folder;
        std::ofstream(folder / "icon_16x16.png") << "sixteen";
        // Runs after the picture is written, because the second case deletes it.
        const fs::path into = c.prepare(folder.path());
        try {
            gatherSides({{16, folder / "icon_16x16.png"}}, std::array<std::uint32_t, 1>{16}, into, hicolorFile,
                        "logo");
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test through the framework.
            ADD_FAILURE() << "the gathering succeeded";
        } catch (const files::FileError& error) {
            EXPECT_EQ(error.action(), c.action);
            EXPECT_EQ(error.path(), into / c.failedItem);
            EXPECT_EQ(error.code().value(), c.error);
        }
    }
}

}  // namespace
}  // namespace glyphmill::engine
