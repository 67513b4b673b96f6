/*
 * Checks how a file is shown to the user over D-Bus: first by asking a file manager, then by
 * opening the containing folder, and by telling the caller when neither works. A fake file manager
 * serves the well-known name from a second connection and its own thread, while the revealer under
 * test uses the process's session bus. Answers come back asynchronously, so each test calls reveal
 * and then pumps events until the recorded calls, opened folders or reports change. The fixture
 * holds those records and takes the fake down again after each test.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/file_revealer.hpp"
#include "tests/desktop/fakes/fake_desktop.hpp"

// Runs on a private session bus of its own (see CMakeLists.txt), never on the user's.
namespace glyphmill::desktop {
namespace {

const QString fileManagerName = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// A file manager on its own bus connection and thread: records every ShowItems call and
// answers it, or refuses it with an error.
class FakeFileManager final : public QDBusVirtualObject {
public:
    struct Call {
        QString interface;
        QString member;
        QStringList uris;
        QString startupId;
    };

    explicit FakeFileManager(bool refuse) : refuse_(refuse) {}

    // Answers every message, since a caller such as the blocking Ping would otherwise wait for its
    // timeout. Only ShowItems can be refused or recorded, so a Ping succeeds even with refuse set
    // and leaves the count of calls alone. The lock is needed because the test reads calls_ from
    // another thread.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const bool showItems = message.member() == QStringLiteral("ShowItems");
        if (showItems && refuse_)
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), "no"));
        else
            connection.send(message.createReply());
        if (showItems) {
            // QList::value gives an invalid QVariant for a missing argument, so a short message is
            // recorded with empty fields instead of reading out of range.
            const QList<QVariant> arguments = message.arguments();
            const std::lock_guard lock(mutex_);
            calls_.push_back({message.interface(), message.member(), arguments.value(0).toStringList(),
                              arguments.value(1).toString()});
        }
        return true;
    }

    QString introspect(const QString&) const override { return {}; }

    // Returns a copy made under the lock, so the test can inspect it while further calls arrive.
    std::vector<Call> calls() const
    {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    const bool refuse_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

class SessionBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the test body does not run, but TearDown still does
        // and then finds fake_ empty.
        if (!std::getenv("GLYPHMILL_PRIVATE_SESSION_BUS"))
            GTEST_SKIP() << "needs the private session bus that ctest starts for it";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }

    void TearDown() override
    {
        // The object leaves the bus before its thread stops, so no new call is sent to a thread
        // that no longer handles events. The wait matters because destroying a QThread that is
        // still running aborts the program; fake_ itself is destroyed later, with the fixture.
        if (fake_) {
            fakeConnection_.unregisterObject(fileManagerPath);
            fakeConnection_.unregisterService(fileManagerName);
            QDBusConnection::disconnectFromBus(fakeConnection_.name());
            fakeThread_.quit();
            fakeThread_.wait();
        }
    }

    // Moves the object to its thread before registering it, and claims the service name last, so
    // whoever finds the name also finds an object ready to answer. The returned reference is owned
    // by the fixture.
    FakeFileManager& startFileManager(bool refuse)
    {
        fake_ = std::make_unique<FakeFileManager>(refuse);
        fakeThread_.start();
        fake_->moveToThread(&fakeThread_);
        EXPECT_TRUE(fakeConnection_.registerVirtualObject(fileManagerPath, fake_.get()));
        EXPECT_TRUE(fakeConnection_.registerService(fileManagerName));
        return *fake_;
    }

    // A round trip to the file manager after a reveal: its answer to the reveal, sent first,
    // has then reached this process and been handled.
    void settleWithFileManager()
    {
        QDBusMessage ping = QDBusMessage::createMethodCall(
            fileManagerName, fileManagerPath, QStringLiteral("org.glyphmill.Test"), QStringLiteral("Ping"));
        QDBusConnection::sessionBus().call(ping, QDBus::BlockWithGui);
        testing::drainPostedEvents();
    }

    // Its folder opener records the folder and answers whether it could open one.
    FileManagerRevealer recordingRevealer(bool canOpenFolders = true)
    {
        // Captures the fixture, so a revealer must not outlive the test that made it.
        return FileManagerRevealer([this, canOpenFolders](const QUrl& folder) {
            openedFolders_.push_back(folder);
            return canOpenFolders;
        });
    }

    // Reveals and counts the reports that nothing could show the file.
    void reveal(FileManagerRevealer& revealer, const std::filesystem::path& file)
    {
        revealer.reveal(file, [this] { ++unreachableReports_; });
    }

    std::vector<QUrl> openedFolders_;
    int unreachableReports_ = 0;

private:
    QThread fakeThread_;
    QDBusConnection fakeConnection_ =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-file-manager"));
    std::unique_ptr<FakeFileManager> fake_;
};

TEST_F(SessionBus, TheFileManagerIsAskedToShowTheFileByItsURI)
{
    FakeFileManager& fileManager = startFileManager(false);
    FileManagerRevealer revealer = recordingRevealer();
    const std::vector<std::pair<std::filesystem::path, QString>> cases = {
        {"/home/ana/out/AppIcon.icns", "file:///home/ana/out/AppIcon.icns"},
        {std::filesystem::path(u8"/home/ana/mis iconos/Cami\u00f3n.icns"),
         "file:///home/ana/mis%20iconos/Cami%C3%B3n.icns"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].second.toStdString());
        reveal(revealer, cases[i].first);
        // Calls accumulate over the loop, so the first case waits for one and the second for two.
        // The fake answers before it records, so once the last count is reached its answer is
        // already on the way and the Ping below arrives behind it.
        ASSERT_TRUE(testing::processEventsUntil([&] { return fileManager.calls().size() == i + 1; }));
        const FakeFileManager::Call call = fileManager.calls().back();
        EXPECT_EQ(call.interface, fileManagerName);
        EXPECT_EQ(call.uris, QStringList{cases[i].second});
        EXPECT_EQ(call.startupId, QString());
    }
    settleWithFileManager();
    EXPECT_TRUE(openedFolders_.empty());
    EXPECT_EQ(unreachableReports_, 0);
}

TEST_F(SessionBus, AFileManagerErrorOpensTheContainingFolderInstead)
{
    FakeFileManager& fileManager = startFileManager(true);
    FileManagerRevealer revealer = recordingRevealer();
    reveal(revealer, "/home/ana/mis iconos/Logo.icns");
    ASSERT_TRUE(testing::processEventsUntil([&] { return !openedFolders_.empty(); }));
    EXPECT_EQ(fileManager.calls().size(), 1u);
    EXPECT_EQ(openedFolders_, std::vector<QUrl>{QUrl::fromLocalFile("/home/ana/mis iconos")});
    EXPECT_EQ(unreachableReports_, 0);
}

TEST_F(SessionBus, WithoutAFileManagerTheContainingFolderOpensAndWithoutEitherTheCallerHears)
{
    for (const bool canOpenFolders : {true, false}) {
        SCOPED_TRACE(canOpenFolders ? "a folder opener" : "no folder opener");
        openedFolders_.clear();
        unreachableReports_ = 0;
        FileManagerRevealer revealer = recordingRevealer(canOpenFolders);
        reveal(revealer, "/home/ana/out/Logo.icns");
        // Even with nothing to ask and nothing to open, the report has to come later from the
        // event loop, not from inside reveal.
        EXPECT_EQ(unreachableReports_, 0) << "never before reveal returns";
        ASSERT_TRUE(testing::processEventsUntil([&] { return !openedFolders_.empty(); }));
        // Gives a second folder opening or a surplus report the chance to arrive, so that the
        // exact counts below would catch it.
        testing::drainPostedEvents();
        EXPECT_EQ(openedFolders_, std::vector<QUrl>{QUrl::fromLocalFile("/home/ana/out")});
        EXPECT_EQ(unreachableReports_, canOpenFolders ? 0 : 1);
    }
}

TEST_F(SessionBus, AFileManagerErrorAndNoFolderOpenerTellTheCaller)
{
    startFileManager(true);
    FileManagerRevealer revealer = recordingRevealer(false);
    reveal(revealer, "/home/ana/out/Logo.icns");
    // Waits for the report rather than the folder, because the report is the last step: refusal,
    // then one failed attempt to open the folder, then the callback.
    ASSERT_TRUE(testing::processEventsUntil([&] { return unreachableReports_ == 1; }));
    EXPECT_EQ(openedFolders_.size(), 1u);
}

}  // namespace
}  // namespace glyphmill::desktop
