/*
 * Dialogs answer at once from a queue on the caller's thread, while a drop item answers from a new
 * thread for each request. The two event helpers let a test catch up with work posted to its own
 * thread: it triggers an action, then pumps Qt's events until the effect shows.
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
    // Copied out first, because pop_front destroys the element that front refers to.
    std::optional<FilePath> answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace

void FakePictureDialog::chooseSourcePicture(const FilePath& startFolder, desktop::DialogAnswer answer)
{
    ++calls;
    startFolders.push_back(startFolder);
    answer(nextAnswer(answers));
}

void FakeDestinationDialog::chooseDestinationFolder(const FilePath& startFolder, desktop::DialogAnswer answer)
{
    ++calls;
    startFolders.push_back(startFolder);
    answer(nextAnswer(answers));
}

std::shared_ptr<FakeItemProvider> FakeItemProvider::answering(std::optional<FilePath> path)
{
    return std::make_shared<FakeItemProvider>(std::move(path), std::nullopt);
}

std::shared_ptr<FakeItemProvider> FakeItemProvider::failing(QString errorDescription)
{
    return std::make_shared<FakeItemProvider>(std::nullopt, std::move(errorDescription));
}

FakeItemProvider::FakeItemProvider(std::optional<FilePath> path, std::optional<QString> errorDescription)
    : path_(std::move(path)), errorDescription_(std::move(errorDescription))
{
}

FakeItemProvider::~FakeItemProvider()
{
    // Waits for completions still running, which read path_ and errorDescription_; a std::thread
    // destroyed while joinable would also terminate the program.
    for (std::thread& thread : threads_)
        thread.join();
}

void FakeItemProvider::loadFilePath(Completion completion)
{
    ++loadRequests_;
    const std::thread::id caller = std::this_thread::get_id();
    threads_.emplace_back([this, caller, completion = std::move(completion)]() mutable {
        // Stored before the completion runs, so a test that the completion wakes already reads the
        // new value.
        answeredOffCallerThread_ = std::this_thread::get_id() != caller;
        completion(path_, errorDescription_);
        // Releases what the completion captured as soon as it has answered, still on the worker
        // thread.
        completion = nullptr;
    });
}

bool processEventsUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer grace(30'000);
    // Tested before any event is processed, so a condition that already holds returns true at
    // once.
    while (!condition()) {
        if (grace.hasExpired())
            return false;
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
