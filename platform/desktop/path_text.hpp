#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <string>

// The one place where file-system paths meet Qt text: both sides are UTF-8.
namespace glyphmill::desktop {

// A location in the file system, as the window and the desktop services pass it around.
using FilePath = std::filesystem::path;

inline std::filesystem::path pathFromQString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()),
                                               static_cast<std::size_t>(utf8.size())));
}

inline QString qStringFromPath(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()), static_cast<qsizetype>(utf8.size()));
}

}  // namespace glyphmill::desktop
