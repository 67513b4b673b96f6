#include <QApplication>
#include <QFileDialog>
#include <QLocale>
#include <QMimeData>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/desktop_services.hpp"
#include "platform/desktop/file_dialogs.hpp"
#include "platform/desktop/file_revealer.hpp"
#include "platform/desktop/path_text.hpp"
#include "platform/desktop/qt_translations.hpp"
#include "platform/desktop/sound_player.hpp"
#include "tests/desktop/fakes/fake_desktop.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::desktop {
namespace {

QUrl fileUrl(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

// Each dropped local file becomes one item, in order, answering with the path the URL names.
TEST(DropItems, OneItemPerDroppedFileAnsweringWithItsPath)
{
    QMimeData drop;
    drop.setUrls({fileUrl("/fotos/Mi logo.png"), QUrl("https://example.com/a.png"),
                  QUrl::fromEncoded("file:///fotos/Cami%C3%B3n%20%231.png"), fileUrl("/fotos/a%20b.png")});
    ASSERT_TRUE(offersFileURL(drop));

    const auto items = itemProvidersFromMimeData(drop);
    const std::vector<FilePath> expected = {"/fotos/Mi logo.png", FilePath(u8"/fotos/Cami\u00f3n #1.png"),
                                            "/fotos/a%20b.png"};
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        std::mutex mutex;
        int answers = 0;
        std::optional<FilePath> answer;
        std::optional<QString> error;
        items[i]->loadFilePath([&](std::optional<FilePath> path, std::optional<QString> errorDescription) {
            const std::lock_guard lock(mutex);
            ++answers;
            answer = std::move(path);
            error = std::move(errorDescription);
        });
        ASSERT_TRUE(testing::processEventsUntil([&] {
            const std::lock_guard lock(mutex);
            return answers > 0;
        }));
        const std::lock_guard lock(mutex);
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(answer, std::optional(expected[i]));
        EXPECT_FALSE(error);
    }
}

TEST(DropItems, ADragWithoutFileURLsOffersNothing)
{
    QMimeData text;
    text.setText("/fotos/logo.png");
    QMimeData web;
    web.setUrls({QUrl("https://example.com/logo.png")});
    for (const QMimeData* drop : {&text, &web}) {
        EXPECT_FALSE(offersFileURL(*drop));
        EXPECT_TRUE(itemProvidersFromMimeData(*drop).empty());
    }
}

TEST(FileURI, IsPercentEncodedUTF8)
{
    const std::vector<std::pair<std::filesystem::path, QString>> cases = {
        {"/home/ana/out/AppIcon.icns", "file:///home/ana/out/AppIcon.icns"},
        {"/home/ana/mis iconos/Logo.icns", "file:///home/ana/mis%20iconos/Logo.icns"},
        {std::filesystem::path(u8"/home/ana/Cami\u00f3n.icns"), "file:///home/ana/Cami%C3%B3n.icns"},
        {"/home/ana/100%/a#b?.icns", "file:///home/ana/100%25/a%23b%3F.icns"},
    };
    for (const auto& [path, uri] : cases)
        EXPECT_EQ(fileURI(path), uri) << path;
}

TEST(Sound, FallsBackToTheTaskFinishedSoundOnlyWhenTheNameIsMissing)
{
    using Theme = std::vector<std::pair<std::string, SoundAttempt>>;
    struct Case {
        const char* situation;
        Theme theme;  // what each name answers; unlisted names are not found
        std::vector<std::string> tried;
        std::string played;
    };
    const std::vector<Case> cases = {
        {"the theme has Glass", {{"Glass", SoundAttempt::played}}, {"Glass"}, "Glass"},
        {"only the stand-in exists", {{"complete", SoundAttempt::played}}, {"Glass", "complete"}, "complete"},
        {"neither exists", {}, {"Glass", "complete"}, ""},
        {"no audio device", {{"Glass", SoundAttempt::unavailable}, {"complete", SoundAttempt::played}}, {"Glass"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        std::vector<std::string> tried;
        const std::string played = playFirstAvailable(soundNamesFor("Glass"), [&](const std::string& name) {
            tried.push_back(name);
            for (const auto& [known, answer] : c.theme)
                if (known == name)
                    return answer;
            return SoundAttempt::notFound;
        });
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(played, c.played);
    }
    EXPECT_EQ(soundNamesFor("complete"), std::vector<std::string>{"complete"});
}

// Whatever this machine offers (often no audio device at all), playing returns and stays silent.
TEST(Sound, TheRealPlayerToleratesAMissingSoundOrDevice)
{
    CanberraSoundPlayer player;
    player.play("Glass");
    player.play("no-such-sound-anywhere");
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30'000));
}

// Drives the dialog that the call opens, once it is up.
void whenDialogOpens(std::function<void(QFileDialog&)> drive)
{
    QTimer::singleShot(0, [drive = std::move(drive)] {
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(testing::processEventsUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* candidate = qobject_cast<QFileDialog*>(widget); candidate && candidate->isVisible())
                    dialog = candidate;
            return dialog != nullptr;
        }));
        drive(*dialog);
    });
}

TEST(FileDialogs, ThePictureDialogAsksForOneExistingPNG)
{
    testing::TempFolder folder;
    const auto picture = testing::writePng(folder / "Cami\u00f3n.png", 4, 4);
    QWidget window;
    QtPictureDialog dialog(&window);

    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        whenDialogOpens([&](QFileDialog& open) {
            EXPECT_EQ(open.windowTitle(), QStringLiteral("Selecciona una imagen"));
            EXPECT_EQ(open.labelText(QFileDialog::Accept), QStringLiteral("Seleccionar"));
            EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
            EXPECT_EQ(open.mimeTypeFilters(), QStringList{"image/png"});
            EXPECT_EQ(open.windowModality(), Qt::WindowModal);
            EXPECT_FALSE(open.testOption(QFileDialog::DontUseNativeDialog));
            if (confirm) {
                open.selectFile(qStringFromPath(picture));
                static_cast<QDialog&>(open).accept();  // the confirm button's own path
            } else {
                open.reject();
            }
        });
        EXPECT_EQ(dialog.chooseSourcePicture(), confirm ? std::optional(picture) : std::nullopt);
    }
}

TEST(FileDialogs, TheDestinationDialogAsksForOneFolderAndMayMakeIt)
{
    testing::TempFolder folder;
    const auto destination = folder / "Iconos";
    std::filesystem::create_directory(destination);
    QWidget window;
    QtDestinationDialog dialog(&window);

    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        whenDialogOpens([&](QFileDialog& open) {
            EXPECT_EQ(open.windowTitle(), QStringLiteral("Selecciona la carpeta de destino"));
            EXPECT_EQ(open.labelText(QFileDialog::Accept), QString::fromUtf8("Guardar aqu\u00ed"));
            EXPECT_EQ(open.fileMode(), QFileDialog::Directory);
            EXPECT_TRUE(open.testOption(QFileDialog::ShowDirsOnly));
            EXPECT_FALSE(open.testOption(QFileDialog::ReadOnly));
            EXPECT_EQ(open.windowModality(), Qt::WindowModal);
            if (confirm) {
                open.setDirectory(qStringFromPath(folder.path()));
                open.selectFile(qStringFromPath(destination));
                static_cast<QDialog&>(open).accept();  // the confirm button's own path
            } else {
                open.reject();
            }
        });
        EXPECT_EQ(dialog.chooseDestinationFolder(), confirm ? std::optional(destination) : std::nullopt);
    }
}

TEST(FileDialogs, AWindowGoneWhileItsDialogRunsEndsTheDialogAsCancelled)
{
    for (const bool picture : {true, false}) {
        SCOPED_TRACE(picture ? "picture dialog" : "destination dialog");
        auto* window = new QWidget;
        QtPictureDialog pictureDialog(window);
        QtDestinationDialog destinationDialog(window);
        whenDialogOpens([window](QFileDialog&) { delete window; });
        const bool chosen = picture ? pictureDialog.chooseSourcePicture().has_value()
                                    : destinationDialog.chooseDestinationFolder().has_value();
        EXPECT_FALSE(chosen);
    }
}

TEST(QtTranslations, StockTextsFollowTheLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);

    EXPECT_TRUE(installQtTranslations(*app));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));

    for (QTranslator* translator : app->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(translator);
    QLocale::setDefault(previous);
}

}  // namespace
}  // namespace glyphmill::desktop
