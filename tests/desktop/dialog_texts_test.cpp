// Every text of the two file dialogs, read off the open dialogs as a person sees them, in a
// locale that asks for no language at all (LANG=C.UTF-8): the window speaks Spanish, so must
// they, the file list's types and dates included.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/desktop/file_dialogs.hpp"
#include "platform/desktop/path_text.hpp"
#include "platform/desktop/qt_translations.hpp"
#include "tests/desktop/fakes/fake_desktop.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::desktop {
namespace {

// Words of Qt's English dialog texts and dates that no Spanish text holds.
const QSet<QString> englishWords = {
    "look",   "back",   "forward", "parent", "directory", "create",   "new",    "folder",  "list",
    "view",   "detail", "file",    "files",  "name",      "type",     "open",   "save",    "cancel",
    "choose", "size",   "kind",    "date",   "modified",  "computer", "recent", "places",  "rename",
    "delete", "show",   "hidden",  "remove", "all",       "image",    "drive",  "unknown", "the",
    "of",     "in",     "to",      "are",    "you",       "sure",     "want",   "yes",     "shortcut",
    "select", "undo",   "redo",    "cut",    "copy",      "paste",
};
// Months and days in English; matched as written, since "mar" is Spanish too.
const QSet<QString> englishDateWords = {
    "January",   "February", "March",    "April",    "June",   "July", "August", "September",
    "October",   "November", "December", "Jan",      "Feb",    "Apr",  "May",    "Jun",
    "Jul",       "Aug",      "Sep",      "Oct",      "Nov",    "Dec",  "Monday", "Tuesday",
    "Wednesday", "Thursday", "Friday",   "Saturday", "Sunday", "Mon",  "Tue",    "Wed",
    "Thu",       "Fri",      "Sat",      "Sun",      "AM",     "PM",
};

QStringList englishIn(const QString& text)
{
    QStringList found;
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    QString plain = text;
    plain.remove(QLatin1Char('&'));  // mnemonic marks
    for (auto match = word.globalMatch(plain); match.hasNext();) {
        const QString w = match.next().captured();
        if (englishWords.contains(w.toLower()) || englishDateWords.contains(w))
            found << w;
    }
    return found;
}

// Every text the dialog shows or lets a person reach: its title, labels, buttons and their
// tips, fields, choices, menu entries, the list's headers and every cell of its rows.
QStringList textsOf(QFileDialog& dialog)
{
    QStringList texts{dialog.windowTitle()};
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        texts << button->text() << button->toolTip() << button->accessibleName();
    for (QLineEdit* field : dialog.findChildren<QLineEdit*>()) {
        texts << field->placeholderText() << field->toolTip();
        // The menu a right click on the field opens (cut, copy, paste…).
        const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
        for (const QAction* action : menu->actions())
            texts << action->text();
    }
    for (const QComboBox* box : dialog.findChildren<QComboBox*>())
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
    // The context menu's entries too, which exist as the dialog's actions until the menu opens.
    for (const QAction* action : dialog.findChildren<QAction*>())
        texts << action->text() << action->toolTip();
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* model = view->model();
        if (!model)
            continue;
        for (int column = 0; column < model->columnCount(); ++column)
            texts << model->headerData(column, Qt::Horizontal).toString();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row)
            for (int column = 0; column < model->columnCount(root); ++column) {
                const QModelIndex cell = model->index(row, column, root);
                texts << model->data(cell).toString() << model->data(cell, Qt::ToolTipRole).toString();
            }
    }
    texts.removeAll(QString());
    return texts;
}

QFileDialog* openDialogOver(const QWidget& window)
{
    QFileDialog* dialog = nullptr;
    testing::processEventsUntil([&] {
        for (QFileDialog* candidate : window.findChildren<QFileDialog*>())
            if (candidate->isVisible())
                dialog = candidate;
        return dialog != nullptr;
    });
    return dialog;
}

// A folder with what the list shows: a folder, a picture and another file, dated in January.
class DialogTexts : public ::testing::Test {
protected:
    testing::TempFolder folder;

    void SetUp() override
    {
        std::filesystem::create_directory(folder / "Iconos");
        testing::writePng(folder / "logo.png", 4, 4);
        testing::writeFile(folder / "notas.txt", {});
        const std::chrono::sys_seconds noon{std::chrono::sys_days{std::chrono::January / 15 / 2026} +
                                            std::chrono::hours(12)};
        const auto january = std::chrono::file_clock::from_sys(noon);
        for (const char* name : {"Iconos", "logo.png", "notas.txt"})
            std::filesystem::last_write_time(folder / name, january);
    }

    void expectSpanish(const std::function<void(QWidget&)>& open)
    {
        QWidget window;
        open(window);
        QFileDialog* dialog = openDialogOver(window);
        ASSERT_NE(dialog, nullptr);
        // The list is filled in the background; wait until it holds the folder's entries.
        QStringList texts;
        testing::processEventsUntil([&] {
            texts = textsOf(*dialog);
            return texts.contains(QStringLiteral("Iconos"));
        });
        EXPECT_TRUE(texts.contains(QStringLiteral("Iconos")))
            << "the list was read: " << texts.join(" | ").toStdString();
        for (const QString& text : texts)
            EXPECT_TRUE(englishIn(text).isEmpty())
                << "English in \"" << text.toStdString() << "\": " << englishIn(text).join(", ").toStdString();
        dialog->reject();
        testing::drainPostedEvents();
    }
};

TEST_F(DialogTexts, ThePictureDialogIsSpanishThroughout)
{
    expectSpanish([&](QWidget& window) {
        QtPictureDialog(&window).chooseSourcePicture(folder.path(), [](std::optional<FilePath>) {});
    });
}

TEST_F(DialogTexts, TheDestinationDialogIsSpanishThroughout)
{
    expectSpanish([&](QWidget& window) {
        QtDestinationDialog(&window).chooseDestinationFolder(folder.path(), [](std::optional<FilePath>) {});
    });
}

// The words above catch English where it shows: a test of the test, on Qt's own English.
TEST(DialogTextsCheck, FindsQtsEnglishTexts)
{
    for (const char* english :
         {"Look in:", "PNG image (*.png)", "Folder", "15 Jan 2026 00:00", "&New Folder", "Cu&t", "Select All"})
        EXPECT_FALSE(englishIn(QString::fromUtf8(english)).isEmpty()) << english;
    for (const char* spanish : {"Buscar en:", "Imagen PNG (*.png)", "Carpeta", "15 ene 2026 0:00", "15 mar 2026",
                                "Selecciona la carpeta de destino", "Guardar aquí", "Nueva carpeta"})
        EXPECT_TRUE(englishIn(QString::fromUtf8(spanish)).isEmpty()) << spanish;
}

}  // namespace
}  // namespace glyphmill::desktop

// Qt reads the locale when the application starts: a person whose locale names no language.
int main(int argc, char** argv)
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_TIME", "LANGUAGE"})
        ::unsetenv(name);
    ::setenv("LANG", "C.UTF-8", 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    glyphmill::desktop::installQtTranslations(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
