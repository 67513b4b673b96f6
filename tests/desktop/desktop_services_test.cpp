/*
 * Checks the desktop layer against real Qt objects: paths cross into URLs and back, sound names
 * are tried in turn, and file dialogs are opened, answered and closed by code. The dialog tests
 * share one path: a chooser opens its dialog and returns, `dialogOver` pumps events until it
 * shows, the test accepts or rejects it, and drained events bring the answer into an `Answers`
 * record. Some tests touch state of the whole process, such as the message handler, the default
 * locale and the installed translators, and put it back before they end. The tests need a running
 * QApplication and a home and runtime folder set through the environment.
 */
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLocale>
#include <QMimeData>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTranslator>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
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
#include "platform/desktop/settings_off_disk.hpp"
#include "platform/desktop/sound_player.hpp"
#include "tests/desktop/fakes/fake_desktop.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::desktop {
namespace {

// fromLocalFile takes the path literally, so a percent sign in it is part of the name: "a%20b.png"
// stays a file with those characters, not one with a space.
QUrl fileUrl(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

// Each dropped local file becomes its path, in order, as the URL names it.
TEST(DropItems, OnePathPerDroppedFile)
{
    QMimeData drop;
    // The web URL is left out without spoiling the drop, and the order of the others holds. The
    // third is given already encoded, so it does get decoded: %C3%B3 becomes ó, %20 a space and
    // %23 a number sign.
    drop.setUrls({fileUrl("/fotos/Mi logo.png"), QUrl("https://example.com/a.png"),
                  QUrl::fromEncoded("file:///fotos/Cami%C3%B3n%20%231.png"), fileUrl("/fotos/a%20b.png")});
    ASSERT_TRUE(offersFileURL(drop));
    const std::vector<FilePath> expected = {"/fotos/Mi logo.png", FilePath(u8"/fotos/Cami\u00f3n #1.png"),
                                            "/fotos/a%20b.png"};
    EXPECT_EQ(droppedFiles(drop), expected);
}

TEST(DropItems, ADragWithoutFileURLsOffersNothing)
{
    // Text that merely looks like a path is no file URL, and neither is a URL with a web scheme.
    QMimeData text;
    text.setText("/fotos/logo.png");
    QMimeData web;
    web.setUrls({QUrl("https://example.com/logo.png")});
    for (const QMimeData* drop : {&text, &web}) {
        EXPECT_FALSE(offersFileURL(*drop));
        EXPECT_TRUE(droppedFiles(*drop).empty());
    }
}

TEST(FileURI, IsPercentEncodedUTF8)
{
    // Slashes stay as they are, while characters with a meaning in a URL are escaped: % becomes
    // %25, # becomes %23 and ? becomes %3F. The last path holds the lone byte E9, which is not
    // UTF-8, and is escaped as that byte.
    const std::vector<std::pair<std::filesystem::path, QString>> cases = {
        {"/home/ana/out/AppIcon.icns", "file:///home/ana/out/AppIcon.icns"},
        {"/home/ana/mis iconos/Logo.icns", "file:///home/ana/mis%20iconos/Logo.icns"},
        {std::filesystem::path(u8"/home/ana/Cami\u00f3n.icns"), "file:///home/ana/Cami%C3%B3n.icns"},
        {"/home/ana/100%/a#b?.icns", "file:///home/ana/100%25/a%23b%3F.icns"},
        {std::string("/home/ana/caf\xE9/Logo.icns"), "file:///home/ana/caf%E9/Logo.icns"},
    };
    for (const auto& [path, uri] : cases)
        EXPECT_EQ(fileURI(path), uri) << path;
}

// A name need not be valid UTF-8: its bytes survive the way to a URL and back, and only the
// text shown reads U+FFFD for them.
TEST(PathText, FileURLsCarryEveryByteOfAPath)
{
    struct Case {
        std::string path;
        QString shown;
    };
    // A \x escape takes in every hex digit after it, so each one here is followed by a character
    // that is none, such as the n after \xB3 or the dot after \xE9. A bad byte shows as one U+FFFD
    // of its own: FF FE gives two.
    const std::vector<Case> cases = {
        {"/fotos/logo.png", "/fotos/logo.png"},
        {"/fotos/Cami\xC3\xB3n 100%.png", QString::fromUtf8("/fotos/Cami\u00f3n 100%.png")},
        {"/fotos/caf\xE9.png", QString::fromUtf8("/fotos/caf\ufffd.png")},
        {"/fotos/\xFF\xFE/a#b?.png", QString::fromUtf8("/fotos/\ufffd\ufffd/a#b?.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QUrl url = fileURLFromPath(c.path);
        EXPECT_TRUE(url.isLocalFile());
        // native() compares the raw bytes; comparing shown text would let two different broken
        // names pass as equal.
        EXPECT_EQ(pathFromFileURL(url).native(), c.path);
        // The second trip goes through the encoded form, as when a URL is handed on as text.
        // StrictMode refuses malformed escapes instead of repairing them, so the encoding itself
        // has to be right.
        EXPECT_EQ(pathFromFileURL(QUrl::fromEncoded(url.toEncoded(), QUrl::StrictMode)).native(), c.path);
        EXPECT_EQ(qStringFromPath(c.path), c.shown);
    }
    // A URL that is no local file gives an empty path, while a host in a file URL is kept as a
    // leading //servidor.
    EXPECT_EQ(pathFromFileURL(QUrl("https://example.com/logo.png")), std::filesystem::path());
    EXPECT_EQ(pathFromFileURL(QUrl("file://servidor/fotos/logo.png")),
              std::filesystem::path("//servidor/fotos/logo.png"));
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
    // Only notFound moves on to the next name. In the last case Glass answers unavailable, so
    // "complete" is not tried even though the theme would play it, and the result is the empty
    // string.
    const std::vector<Case> cases = {
        {"the theme has Glass", {{"Glass", SoundAttempt::played}}, {"Glass"}, "Glass"},
        {"only the stand-in exists", {{"complete", SoundAttempt::played}}, {"Glass", "complete"}, "complete"},
        {"neither exists", {}, {"Glass", "complete"}, ""},
        {"no audio device",
         {{"Glass", SoundAttempt::unavailable}, {"complete", SoundAttempt::played}},
         {"Glass"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        std::vector<std::string> tried;
        const std::string played = playFirstAvailable(soundNamesFor("Glass"), [&](const std::string& name) {
            // Recorded before answering, so `tried` shows the order of the names and also where
            // the search stopped.
            tried.push_back(name);
            for (const auto& [known, answer] : c.theme)
                if (known == name)
                    return answer;
            return SoundAttempt::notFound;
        });
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(played, c.played);
    }
    // The fallback sound has no further fallback, and is listed once rather than twice.
    EXPECT_EQ(soundNamesFor("complete"), std::vector<std::string>{"complete"});
}

// Whatever this machine offers (often no audio device at all), playing returns and stays silent.
TEST(Sound, TheRealPlayerToleratesAMissingSoundOrDevice)
{
    CanberraSoundPlayer player;
    player.play("Glass");
    player.play("no-such-sound-anywhere");
    // waitForDone gives false if the global pool is still busy after 30 seconds, so a playback
    // stuck there fails the test instead of hanging it.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30'000));
}

// The file dialog shown over `window`, once it is up.
QFileDialog* dialogOver(const QWidget& window)
{
    QFileDialog* dialog = nullptr;
    EXPECT_TRUE(testing::processEventsUntil([&] {
        // Only a visible dialog counts: a window used for several rounds may still own one that
        // was closed and awaits deletion.
        for (QFileDialog* candidate : window.findChildren<QFileDialog*>())
            if (candidate->isVisible())
                dialog = candidate;
        return dialog != nullptr;
    }));
    // Null if none appeared in time, since EXPECT_TRUE lets the function go on; callers assert on
    // the result before using it.
    return dialog;
}

// Every answer a dialog gave, in order.
struct Answers {
    // One entry per call, with nullopt for a cancelled dialog, so a missing or repeated answer
    // shows in the size.
    std::vector<std::optional<FilePath>> given;
    DialogAnswer recorder()
    {
        // The callback keeps a pointer to this object, which must stay in place and outlive any
        // dialog that can still answer.
        return [this](std::optional<FilePath> chosen) { given.push_back(std::move(chosen)); };
    }
};

TEST(FileDialogs, ThePictureDialogAsksForOneExistingPNGFromTheStartFolder)
{
    testing::TempFolder folder;
    const auto picture = testing::writePng(folder / "Cami\u00f3n.png", 4, 4);
    QWidget window;
    // One chooser serves both rounds, so the second also shows that it can open again after an
    // answer.
    QtPictureDialog dialog(&window);

    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        Answers answers;
        dialog.chooseSourcePicture(folder.path(), answers.recorder());
        EXPECT_TRUE(answers.given.empty()) << "returns while the dialog is up";
        QFileDialog* open = dialogOver(window);
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->windowTitle(), QStringLiteral("Selecciona una imagen"));
        EXPECT_EQ(open->labelText(QFileDialog::Accept), QStringLiteral("Seleccionar"));
        EXPECT_EQ(open->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(open->mimeTypeFilters(), QStringList{"image/png"});
        EXPECT_EQ(open->windowModality(), Qt::WindowModal);
        // With this option off, Qt may use the platform's own dialog where there is one.
        EXPECT_FALSE(open->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(pathFromFileURL(open->directoryUrl()), folder.path());
        if (confirm) {
            open->selectFile(qStringFromPath(picture));
            // QFileDialog makes accept() protected, hence the cast; the call is virtual and still
            // runs QFileDialog's version, which checks the selection before closing.
            static_cast<QDialog*>(open)->accept();  // the confirm button's own path
        } else {
            open->reject();
        }
        // Drained inside the round, while `answers` still exists for the callback to write to.
        testing::drainPostedEvents();
        EXPECT_EQ(answers.given, std::vector{confirm ? std::optional(picture) : std::nullopt});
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
        Answers answers;
        dialog.chooseDestinationFolder(folder.path(), answers.recorder());
        QFileDialog* open = dialogOver(window);
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->windowTitle(), QStringLiteral("Selecciona la carpeta de destino"));
        EXPECT_EQ(open->labelText(QFileDialog::Accept), QString::fromUtf8("Guardar aqu\u00ed"));
        EXPECT_EQ(open->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(open->testOption(QFileDialog::ShowDirsOnly));
        // ReadOnly would take away creating folders from within the dialog.
        EXPECT_FALSE(open->testOption(QFileDialog::ReadOnly));
        EXPECT_EQ(open->windowModality(), Qt::WindowModal);
        EXPECT_EQ(pathFromFileURL(open->directoryUrl()), folder.path());
        if (confirm) {
            open->selectFile(qStringFromPath(destination));
            static_cast<QDialog*>(open)->accept();
        } else {
            open->reject();
        }
        testing::drainPostedEvents();
        EXPECT_EQ(answers.given, std::vector{confirm ? std::optional(destination) : std::nullopt});
    }
}

// No dialog waits for another: closing the one opened first answers at once, while the other
// is still up.
TEST(FileDialogs, TwoWindowsEachWithADialogOpenEachGetTheirAnswerAtOnce)
{
    testing::TempFolder folder;
    const auto first = folder / "Primera";
    const auto second = folder / "Segunda";
    std::filesystem::create_directory(first);
    std::filesystem::create_directory(second);
    QWidget windowA;
    QWidget windowB;
    QtDestinationDialog dialogA(&windowA);
    QtDestinationDialog dialogB(&windowB);
    Answers answersA;
    Answers answersB;

    // Each confirms the folder it shows.
    dialogA.chooseDestinationFolder(first, answersA.recorder());
    QFileDialog* openA = dialogOver(windowA);
    dialogB.chooseDestinationFolder(second, answersB.recorder());
    QFileDialog* openB = dialogOver(windowB);
    ASSERT_NE(openA, nullptr);
    ASSERT_NE(openB, nullptr);

    // A is closed first on purpose. If each dialog ran a nested event loop, A's loop could not
    // return until B's, started later, had ended, and A's answer would be held back.
    static_cast<QDialog*>(openA)->accept();
    testing::drainPostedEvents();
    EXPECT_EQ(answersA.given, std::vector{std::optional(first)});
    EXPECT_TRUE(answersB.given.empty());
    EXPECT_TRUE(openB->isVisible());

    static_cast<QDialog*>(openB)->accept();
    testing::drainPostedEvents();
    EXPECT_EQ(answersB.given, std::vector{std::optional(second)});
    // Closing B must not make A answer a second time.
    EXPECT_EQ(answersA.given.size(), 1u);
}

TEST(FileDialogs, AWindowGoneWhileItsDialogIsUpAnswersOnceAsCancelled)
{
    for (const bool picture : {true, false}) {
        SCOPED_TRACE(picture ? "picture dialog" : "destination dialog");
        // Allocated by hand so that it can be destroyed while its dialog is up. The two choosers
        // are locals and outlive the window they were given.
        auto* window = new QWidget;
        QtPictureDialog pictureDialog(window);
        QtDestinationDialog destinationDialog(window);
        Answers answers;
        if (picture)
            pictureDialog.chooseSourcePicture(QDir::homePath().toStdString(), answers.recorder());
        else
            destinationDialog.chooseDestinationFolder(QDir::homePath().toStdString(), answers.recorder());
        ASSERT_NE(dialogOver(*window), nullptr);
        delete window;
        testing::drainPostedEvents();
        // The element type is written out because a vector deduced from nullopt alone would hold
        // nullopt_t, not optional paths.
        EXPECT_EQ(answers.given, std::vector<std::optional<FilePath>>{std::nullopt});
    }
}

TEST(DialogFolders, PicturesStartWhereTheLastOneWasTakenDestinationsWhereTheLastWentOrBesideThePicture)
{
    testing::TempFolder root;
    const FilePath home = root / "home";
    const FilePath pictures = home / "Pictures";
    const FilePath drawings = home / "Dibujos";
    const FilePath icons = home / "Iconos";
    // Never created, unlike the three folders below, so it stands for one that was remembered and
    // then removed.
    const FilePath gone = home / "Borrada";
    for (const FilePath& folder : {pictures, drawings, icons})
        std::filesystem::create_directories(folder);

    struct Case {
        const char* situation;
        std::optional<FilePath> pictureTaken;  // where the last picture was taken from
        std::optional<FilePath> destinationChosen;
        std::optional<FilePath> picture;  // the window's current picture
        bool picturesExists;
        FilePath pictureStart;
        FilePath destinationStart;
    };
    // Pictures start in the last folder taken from, then Pictures, then home. Destinations prefer
    // the last one chosen, then the folder of the window's picture. In the fifth case the last
    // picture came from `drawings` but the window shows one from `icons`, so the destination
    // starts in `icons`. The picture files themselves are never written; only their folders
    // matter.
    const std::vector<Case> cases = {
        {"nothing yet", {}, {}, {}, true, pictures, pictures},
        {"nothing yet, no Pictures folder", {}, {}, {}, false, home, home},
        {"a picture taken", drawings / "logo.png", {}, drawings / "logo.png", true, drawings, drawings},
        {"a destination chosen", drawings / "logo.png", icons, drawings / "logo.png", true, drawings, icons},
        {"the window's picture decides the destination",
         drawings / "logo.png",
         {},
         icons / "otro.png",
         true,
         drawings,
         icons},
        {"remembered folders since removed", gone / "logo.png", gone, gone / "logo.png", true, pictures, pictures},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // "Imagenes" is never created either, which makes the Pictures folder a missing one and
        // leaves home as the start.
        DialogFolders folders(c.picturesExists ? pictures : home / "Imagenes", home);
        if (c.pictureTaken)
            folders.pictureTaken(*c.pictureTaken);
        if (c.destinationChosen)
            folders.destinationChosen(*c.destinationChosen);
        EXPECT_EQ(folders.pictureStart(), c.pictureStart);
        EXPECT_EQ(folders.destinationStart(c.picture), c.destinationStart);
    }
}

// Each window gets its own services; the folders they remember are the session's.
TEST(DialogFolders, EveryWindowOfTheSessionSharesThem)
{
    QWidget first;
    QWidget second;
    EXPECT_EQ(DesktopServices::systemDefault(&first).folders, DesktopServices::systemDefault(&second).folders);
}

// Without a private runtime folder Qt warns on every start; the tests have one of their own.
TEST(TestEnvironment, QtFindsAPrivateRuntimeFolderWithoutWarning)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    ASSERT_FALSE(runtime.isEmpty());
    const std::filesystem::path folder(runtime.toStdString());
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    // The mask drops special bits such as the sticky one and compares the rest with 0700: a folder
    // with 0755 would fail.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // Static because the handler must be a plain function pointer, so its lambda can capture
    // nothing. Cleared because the list survives when the test is repeated in one process.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { warnings.push_back(message); });
    const QString location = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The handler is process-wide, so it goes back before the checks, whatever their outcome.
    qInstallMessageHandler(previous);
    EXPECT_EQ(location.toStdString(), runtime.toStdString());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// Every file and folder below `root`, with its size, for telling whether anything changed.
std::vector<std::string> treeOf(const std::filesystem::path& root)
{
    std::vector<std::string> entries;
    std::error_code error;
    // The error_code forms keep a missing or unreadable folder from throwing: the loop ends, and a
    // root that does not exist gives an empty list.
    for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path().string() + (it->is_regular_file() ? " " + std::to_string(it->file_size()) : ""));
    // Directory order is unspecified, and two listings of an unchanged tree must compare equal.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Qt's dialogs save their history and last folder as they are destroyed; none of it may reach
// the user's home (the tests each run with a home of their own, so this one is watched alone).
TEST(SettingsOffDisk, DialogsUsedAndClosedLeaveTheHomeAsItWas)
{
    // Called before any dialog exists here, so that nothing is saved ahead of it.
    keepQtSettingsOffDisk();
    const std::filesystem::path home = qEnvironmentVariable("HOME").toStdString();
    // Watched apart from the home, since XDG_CONFIG_HOME may point outside it; unset, it falls
    // back to .config in the home.
    const std::filesystem::path config =
        qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + "/.config").toStdString();
    ASSERT_FALSE(home.empty());
    const auto homeBefore = treeOf(home);
    const auto configBefore = treeOf(config);

    testing::TempFolder folder;
    const auto picture = testing::writePng(folder / "logo.png", 4, 4);
    {
        // The window lives in a block of its own: its dialogs are destroyed with it, and the trees
        // are compared only after they have had their chance to save.
        QWidget window;
        QtPictureDialog pictures(&window);
        QtDestinationDialog destinations(&window);
        Answers answers;
        pictures.chooseSourcePicture(folder.path(), answers.recorder());
        QFileDialog* open = dialogOver(window);
        ASSERT_NE(open, nullptr);
        open->selectFile(qStringFromPath(picture));
        static_cast<QDialog*>(open)->accept();
        testing::drainPostedEvents();
        destinations.chooseDestinationFolder(folder.path(), answers.recorder());
        open = dialogOver(window);
        ASSERT_NE(open, nullptr);
        open->reject();
        testing::drainPostedEvents();
        // One confirmed and one cancelled dialog, so both ways of closing are covered.
        ASSERT_EQ(answers.given.size(), 2u);
    }
    testing::drainPostedEvents();
    EXPECT_EQ(treeOf(home), homeBefore);
    EXPECT_EQ(treeOf(config), configBefore);
    EXPECT_FALSE(std::filesystem::exists(config / "QtProject.conf"));
}

// Spanish in every locale, as the rest of the window.
TEST(QtTranslations, StockTextsAreSpanishWhateverTheLocale)
{
    const QLocale previous;
    // With German as the default, a lookup that followed the locale would not give "Cancelar".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);

    EXPECT_TRUE(installQtTranslations(*app));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));

    // Translators are found as children of the application; they are uninstalled but not deleted,
    // so later tests in this process do not see their texts.
    for (QTranslator* translator : app->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(translator);
    QLocale::setDefault(previous);
}

}  // namespace
}  // namespace glyphmill::desktop
