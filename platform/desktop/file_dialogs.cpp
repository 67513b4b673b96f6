#include "platform/desktop/file_dialogs.hpp"

#include <QFileDialog>
#include <QPointer>
#include <QScopeGuard>
#include <QStringList>

#include "platform/desktop/path_text.hpp"

namespace glyphmill::desktop {

namespace {

// The dialog lives on the heap, a child of the window: if the window goes away while the
// dialog runs, it takes the dialog with it, and that ends the dialog as cancelled.
std::optional<FilePath> runModal(QFileDialog* created)
{
    const QPointer<QFileDialog> dialog(created);
    const auto release = qScopeGuard([&dialog] { delete dialog.data(); });
    dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    const int answer = dialog->exec();
    if (!dialog || answer != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return std::nullopt;
    return pathFromQString(chosen.front());
}

}  // namespace

std::optional<FilePath> QtPictureDialog::chooseSourcePicture()
{
    auto* dialog = new QFileDialog(parent_.data());
    dialog->setWindowTitle(QString::fromUtf8("Selecciona una imagen"));
    dialog->setLabelText(QFileDialog::Accept, QString::fromUtf8("Seleccionar"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setMimeTypeFilters({QStringLiteral("image/png")});
    return runModal(dialog);
}

std::optional<FilePath> QtDestinationDialog::chooseDestinationFolder()
{
    auto* dialog = new QFileDialog(parent_.data());
    dialog->setWindowTitle(QString::fromUtf8("Selecciona la carpeta de destino"));
    dialog->setLabelText(QFileDialog::Accept, QString::fromUtf8("Guardar aquí"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::ReadOnly, false);  // lets the user make a new folder
    return runModal(dialog);
}

}  // namespace glyphmill::desktop
