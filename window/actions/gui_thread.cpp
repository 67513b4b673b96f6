#include "window/actions/gui_thread.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <limits>

namespace glyphmill::window::actions {

void postToGuiThread(std::function<void()> call)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;  // the program is ending; nobody is left to show the effect
    // Every call goes through the application object's queue, so calls run in posting order.
    QMetaObject::invokeMethod(
        application,
        [call = std::move(call)]() mutable {
            call();
            call = nullptr;  // release what it holds on the GUI thread
        },
        Qt::QueuedConnection);
}

namespace {

// A job holds its thread for as long as the tools run, so jobs get threads of their own: one
// per job, however many windows run one, at the priority for work the user waits for. Nothing
// else queues behind them and Qt's shared pool stays as it is. The pool is the application's
// child, so the application, when it ends, waits for the jobs still running.
QThreadPool& jobThreads()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(std::numeric_limits<int>::max());
        pool->setThreadPriority(QThread::HighPriority);
    }
    return *pool;
}

}  // namespace

void runInBackground(std::function<void()> work)
{
    jobThreads().start([work = std::move(work)]() mutable {
        work();
        work = nullptr;
    });
}

}  // namespace glyphmill::window::actions
