#include "platform/desktop/file_dialogs.hpp"

#include <QFileDialog>
#include <QStringList>

#include "platform/desktop/path_text.hpp"

namespace glyphmill::desktop {

namespace {

std::optional<FileURL> runModal(QFileDialog& dialog)
{
    dialog.setWindowModality(dialog.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return std::nullopt;
    return pathFromQString(chosen.front());
}

}  // namespace

std::optional<FileURL> QtPictureDialog::chooseSourcePicture()
{
    QFileDialog dialog(parent_.data());
    dialog.setWindowTitle(QString::fromUtf8("Selecciona una imagen"));
    dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8("Seleccionar"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setMimeTypeFilters({QStringLiteral("image/png")});
    return runModal(dialog);
}

std::optional<FileURL> QtDestinationDialog::chooseDestinationFolder()
{
    QFileDialog dialog(parent_.data());
    dialog.setWindowTitle(QString::fromUtf8("Selecciona la carpeta de destino"));
    dialog.setLabelText(QFileDialog::Accept, QString::fromUtf8("Guardar aquí"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::ReadOnly, false);  // lets the user make a new folder
    return runModal(dialog);
}

}  // namespace glyphmill::desktop
