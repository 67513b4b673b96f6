/*
 * Runs removeFolder on a series of prepared trees, each in a temporary root of its own that also
 * holds a folder named outside. A case's make function builds what is to be removed and may link
 * from it to outside. Afterwards the doomed item has to be gone and outside unchanged, so the same
 * checks serve every case, even the one where nothing was there.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/files/folder_removal.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::files {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& file, const std::string& text)
{
    // An ofstream makes no folders and reports a failed open only through its state, so the
    // parents have to exist first.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Whatever the folder holds goes with it, and nothing a link inside it (or in its place)
// points to is touched: following one would remove somebody else's files.
TEST(RemoveFolder, RemovesEverythingInsideAndNothingALinkPointsTo)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing and get both
        // paths as arguments.
        void (*make)(const fs::path& doomed, const fs::path& outside);
    };
    const Case cases[] = {
        {"files and folders within folders",
         [](const fs::path& doomed, const fs::path&) {
             for (int i = 0; i < 20; ++i)
                 put(doomed / ("icon" + std::to_string(i) + ".png"), "pixels");
             put(doomed / "inner" / "deeper" / "a.png", "a");
             fs::create_directories(doomed / "inner" / "empty");
         }},
        {"an empty folder", [](const fs::path& doomed, const fs::path&) { fs::create_directories(doomed); }},
        {"a link to a file elsewhere",
         [](const fs::path& doomed, const fs::path& outside) {
             fs::create_directories(doomed);
             fs::create_symlink(outside / "keep.txt", doomed / "link.png");
         }},
        {"a link to a folder elsewhere",
         [](const fs::path& doomed, const fs::path& outside) {
             fs::create_directories(doomed / "inner");
             fs::create_directory_symlink(outside / "folder", doomed / "inner" / "folder-link");
         }},
        {"a link in the folder's place",
         [](const fs::path& doomed, const fs::path& outside) {
             // The doomed path is itself the link here: the link has to go, while
             // outside/folder/mine.png stays.
             fs::create_directory_symlink(outside / "folder", doomed);
         }},
        // Each file is held open for the removal: a pipe must not block that.
        {"a named pipe",
         [](const fs::path& doomed, const fs::path&) {
             fs::create_directories(doomed);
             ASSERT_EQ(::mkfifo((doomed / "pipe").c_str(), 0600), 0);
         }},
        {"nothing there", [](const fs::path&, const fs::path&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder root;
        const fs::path doomed = root / "doomed";
        const fs::path outside = root / "outside";
        put(outside / "keep.txt", "kept");
        put(outside / "folder" / "mine.png", "mine");
        c.make(doomed, outside);

        removeFolder(doomed);

        std::error_code ignored;
        // symlink_status does not follow links, so a link left behind counts as existing even when
        // its target is gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(doomed, ignored)));
        EXPECT_EQ(testing::fileContent(outside / "keep.txt"), "kept");
        EXPECT_EQ(testing::fileContent(outside / "folder" / "mine.png"), "mine");
        // Catches remains that were renamed within the root and never deleted.
        EXPECT_EQ(testing::listFolder(root.path()), std::vector<std::string>{"outside"});
    }
}

}  // namespace
}  // namespace glyphmill::files
