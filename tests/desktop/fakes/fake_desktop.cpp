/*
 * Implements the fake dialogs and two helpers that turn the Qt event loop by hand for tests. Each
 * dialog notes the call and its start folder, then answers before it returns, from a queue the
 * test fills beforehand.
 */
#include "tests/desktop/fakes/fake_desktop.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

namespace glyphmill::testing {

namespace {

template <typename Answers>
std::optional<FilePath> nextAnswer(Answers& answers)
{
    if (answers.empty())
        return std::nullopt;
    std::optional<FilePath> answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace

void FakePictureDialog::chooseSourcePicture(const FilePath& startFolder, desktop::DialogAnswer answer)
{
    ++calls;
    startFolders.push_back(startFolder);
    // The answer leaves the queue before the callback runs, so a callback that asks again gets the
    // following one.
    answer(nextAnswer(answers));
}

void FakeDestinationDialog::chooseDestinationFolder(const FilePath& startFolder, desktop::DialogAnswer answer)
{
    ++calls;
    startFolders.push_back(startFolder);
    answer(nextAnswer(answers));
}

bool processEventsUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer grace(30'000);
    while (!condition()) {
        if (grace.hasExpired())
            return false;
        // Limited to 10 ms a round, so that a steady stream of events cannot keep the condition
        // and the deadline from being checked again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Outside a running event loop deferred deletions wait for an explicit delivery.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void drainPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace glyphmill::testing
