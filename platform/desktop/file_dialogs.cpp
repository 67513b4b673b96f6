#include "platform/desktop/file_dialogs.hpp"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QList>
#include <QLocale>
#include <QUrl>

#include <memory>

#include "platform/desktop/path_text.hpp"

namespace glyphmill::desktop {

namespace {

// The file list's dates and sizes in the window's language: Qt writes them in the system's
// locale, which may name no language at all (C.UTF-8) and then gives English months.
class SpanishFileList final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex entry = mapToSource(index);
        const QLocale spanish(QLocale::Spanish, QLocale::Spain);
        switch (index.column()) {
        case sizeColumn:
            if (!files->isDir(entry))
                return spanish.formattedDataSize(files->size(entry));
            break;
        case modifiedColumn: return spanish.toString(files->lastModified(entry), QLocale::ShortFormat);
        default: break;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // QFileSystemModel's columns: name, size, kind, date modified.
    static constexpr int sizeColumn = 1;
    static constexpr int modifiedColumn = 3;
};

// Shows the dialog and returns at once. The dialog lives on the heap, a child of the window:
// if the window goes away while the dialog is up, it takes the dialog with it, and that answers
// as a cancel. The answer runs exactly once either way.
void openWindowModal(QFileDialog* dialog, const FilePath& startFolder, DialogAnswer answer)
{
    auto pending = std::make_shared<DialogAnswer>(std::move(answer));
    auto give = [pending](std::optional<FilePath> chosen) {
        if (!*pending)
            return;
        const DialogAnswer once = std::exchange(*pending, nullptr);
        once(std::move(chosen));
    };

    dialog->setProxyModel(new SpanishFileList(dialog));
    dialog->setDirectoryUrl(fileURLFromPath(startFolder));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, give](int result) {
        // URLs, not file names: a native dialog hands over the file's own bytes that way, also
        // for a name that is not valid UTF-8.
        const QList<QUrl> chosen = dialog->selectedUrls();
        std::optional<FilePath> answer;
        if (result == QDialog::Accepted && !chosen.isEmpty()) {
            const FilePath path = pathFromFileURL(chosen.front());
            if (!path.empty())
                answer = path;
        }
        dialog->deleteLater();
        give(std::move(answer));
    });
    QObject::connect(dialog, &QObject::destroyed, [give] { give(std::nullopt); });

    if (dialog->parentWidget()) {
        dialog->open();  // window-modal
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    }
}

}  // namespace

void QtPictureDialog::chooseSourcePicture(const FilePath& startFolder, DialogAnswer answer)
{
    auto* dialog = new QFileDialog(parent_.data());
    dialog->setWindowTitle(QString::fromUtf8("Selecciona una imagen"));
    dialog->setLabelText(QFileDialog::Accept, QString::fromUtf8("Seleccionar"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setMimeTypeFilters({QStringLiteral("image/png")});
    openWindowModal(dialog, startFolder, std::move(answer));
}

void QtDestinationDialog::chooseDestinationFolder(const FilePath& startFolder, DialogAnswer answer)
{
    auto* dialog = new QFileDialog(parent_.data());
    dialog->setWindowTitle(QString::fromUtf8("Selecciona la carpeta de destino"));
    dialog->setLabelText(QFileDialog::Accept, QString::fromUtf8("Guardar aquí"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, false);  // lets the user make a new folder
    openWindowModal(dialog, startFolder, std::move(answer));
}

}  // namespace glyphmill::desktop
