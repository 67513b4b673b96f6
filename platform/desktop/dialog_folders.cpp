/*
 * Picks the folder a dialog opens in by trying remembered places from the most specific to the
 * most general. The window reports choices through pictureTaken and destinationChosen, and the two
 * start functions check on disk, at call time, that a candidate still exists.
 */
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <system_error>

#include "platform/desktop/desktop_services.hpp"

namespace glyphmill::desktop {

namespace {

bool isFolder(const FilePath& path)
{
    // The error_code overload turns an unreadable path into "not a folder" instead of an
    // exception.
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_directory(path, ignored);
}

FilePath pathOf(const QString& text)
{
    return FilePath(QFile::encodeName(text).toStdString());
}

}  // namespace

DialogFolders::DialogFolders(FilePath pictures, FilePath home)
    : pictures_(std::move(pictures)), home_(std::move(home))
{
}

std::shared_ptr<DialogFolders> DialogFolders::session()
{
    static const auto folders = std::make_shared<DialogFolders>(
        pathOf(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)), pathOf(QDir::homePath()));
    return folders;
}

FilePath DialogFolders::pictureStart() const
{
    // A remembered folder may have been removed or renamed since; the next one stands in.
    for (const FilePath* candidate : {lastPictureFolder_ ? &*lastPictureFolder_ : nullptr, &pictures_})
        if (candidate && isFolder(*candidate))
            return *candidate;
    // Home is the last resort and is returned unchecked.
    return home_;
}

FilePath DialogFolders::destinationStart(const std::optional<FilePath>& picture) const
{
    if (lastDestination_ && isFolder(*lastDestination_))
        return *lastDestination_;
    // With no usable last destination, /a/b/icon.png suggests /a/b.
    if (picture && isFolder(picture->parent_path()))
        return picture->parent_path();
    return pictureStart();
}

void DialogFolders::pictureTaken(const FilePath& picture)
{
    // Only the parent is kept, so the picture itself may be deleted without losing the folder.
    lastPictureFolder_ = picture.parent_path();
}

void DialogFolders::destinationChosen(const FilePath& folder)
{
    lastDestination_ = folder;
}

}  // namespace glyphmill::desktop
