/*
 * Makes temporary folders and single-colour PNG files for tests, throwing std::runtime_error when
 * either cannot be made.
 */
#include "tests/window/fakes/fixtures.hpp"

#include <QColor>
#include <QImage>

#include <stdexcept>

#include "platform/desktop/path_text.hpp"

namespace glyphmill::testing {

// dir_ is declared before path_, so the folder already exists when its path is read here.
TempFolder::TempFolder() : path_(desktop::pathFromQString(dir_.path()))
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot make a temporary folder");
}

std::filesystem::path writePng(const std::filesystem::path& file, int width, int height)
{
    QImage picture(width, height, QImage::Format_RGBA8888);
    picture.fill(QColor(30, 120, 200));
    if (!picture.save(desktop::qStringFromPath(file), "PNG"))
        throw std::runtime_error("cannot write " + file.string());
    return file;
}

}  // namespace glyphmill::testing
