#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <string>

// The one place where file-system paths meet Qt text and URLs. A path's bytes need not be valid
// UTF-8: between a path and a URL the bytes go through unchanged (percent-encoded), and only
// text meant for the eye shows an undecodable byte as U+FFFD.
namespace glyphmill::desktop {

// A location in the file system, as the window and the desktop services pass it around.
using FilePath = std::filesystem::path;

// For display only: invalid UTF-8 reads as U+FFFD, so the result may name no existing file.
inline QString qStringFromPath(const std::filesystem::path& path)
{
    const std::string& bytes = path.native();
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The local file a file URL names, byte for byte; empty for any other URL.
inline std::filesystem::path pathFromFileURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0)
        bytes.prepend("//" + host.toUtf8());  // a share, as QUrl::toLocalFile spells it
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// The file URL of a path, byte for byte.
inline QUrl fileURLFromPath(const std::filesystem::path& path)
{
    const std::string& native = path.native();
    const QByteArray bytes(native.data(), static_cast<qsizetype>(native.size()));
    // RFC 3986 path characters stay readable; everything else, every non-ASCII byte included,
    // is percent-encoded.
    return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/!$&'()*+,;=:@"), QUrl::StrictMode);
}

}  // namespace glyphmill::desktop
