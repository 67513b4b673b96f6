#include "platform/files/folder_removal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/late_close.hpp"
#include "platform/files/unique_fd.hpp"
#include "platform/system/system_calls.hpp"

namespace glyphmill::files {
namespace fs = std::filesystem;
namespace {

// Descriptors of removed files left open for closeLater at a time.
constexpr std::size_t kHeldAtMost = 256;

// Everything below the top folder, each item named relative to its open folder, so nothing is
// looked up through a link on the way.
struct Tree {
    struct Folder {
        UniqueFd fd;
        std::size_t parent;  // index into folders; the top folder is its own parent
        std::string name;
    };
    struct Item {
        std::size_t folder;
        std::string name;
    };
    std::vector<Folder> folders;
    std::vector<Item> files;  // and links, and anything else that is not a folder
};

bool isFolder(int parent, const char* name, unsigned char type)
{
    if (type != DT_UNKNOWN)
        return type == DT_DIR;
    struct stat info {};
    return ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Adds what folders[index] holds to the tree, its inner folders depth first.
void list(Tree& tree, std::size_t index)
{
    const int listed = ::dup(tree.folders[index].fd.get());
    if (listed < 0)
        return;
    DIR* listing = ::fdopendir(listed);
    if (!listing) {
        ::close(listed);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const int parent = tree.folders[index].fd.get();
        if (!isFolder(parent, entry->d_name, entry->d_type)) {
            tree.files.push_back({index, name});
            continue;
        }
        UniqueFd fd(::openat(parent, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd)
            continue;  // left for the last pass
        tree.folders.push_back({std::move(fd), index, name});
        list(tree, tree.folders.size() - 1);
    }
    ::closedir(listing);
}

// Each file is held open while its name goes, so the unlink only takes the name, in microseconds:
// the blocks are freed when the descriptor closes, which closeLater does off this thread. One
// thread does it all, since starting others would take longer. A file that cannot be held (or
// past a number of them, so as not to run out of descriptors) goes the plain way.
void removeFiles(const Tree& tree)
{
    std::vector<int> held;
    held.reserve(std::min(tree.files.size(), kHeldAtMost));
    for (const Tree::Item& file : tree.files) {
        const int folder = tree.folders[file.folder].fd.get();
        const int fd = held.size() < kHeldAtMost ? system::holdWithoutOpening(folder, file.name.c_str()) : -1;
        ::unlinkat(folder, file.name.c_str(), 0);
        if (fd >= 0)
            held.push_back(fd);
    }
    closeLater(std::move(held));
}

// Removes everything inside the folder open as `top` but its own entry `keep` (if any).
void removeTree(UniqueFd top, std::string_view keep)
{
    Tree tree;
    tree.folders.push_back({std::move(top), 0, {}});
    list(tree, 0);
    if (!keep.empty())
        std::erase_if(tree.files, [&](const Tree::Item& item) { return item.folder == 0 && item.name == keep; });
    removeFiles(tree);
    // Each folder was listed before the ones inside it, so in reverse those go first.
    for (std::size_t i = tree.folders.size(); i-- > 1;)
        ::unlinkat(tree.folders[tree.folders[i].parent].fd.get(), tree.folders[i].name.c_str(), AT_REMOVEDIR);
}

}  // namespace

void removeFolderContents(int folderFd, std::string_view keep) noexcept
{
    try {
        UniqueFd top(::dup(folderFd));
        if (top)
            removeTree(std::move(top), keep);
    } catch (...) {
        // Out of memory while listing: what is left stays.
    }
}

void removeFolderAt(int parentFd, const std::string& name) noexcept
{
    UniqueFd top(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top) {
        // A link or a file where the folder was goes itself, never what a link points to.
        if (errno == ENOTDIR || errno == ELOOP)
            ::unlinkat(parentFd, name.c_str(), 0);
        return;
    }
    try {
        removeTree(std::move(top), {});
    } catch (...) {
    }
    ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

void removeFolder(const fs::path& folder) noexcept
{
    try {
        removeFolderAt(AT_FDCWD, folder.string());
    } catch (...) {
        // Out of memory for the name: the last pass removes what it can.
    }
    // Whatever the pass above left.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace glyphmill::files
