#include "window/actions/gui_thread.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <mutex>

namespace glyphmill::window::actions {

void postToGuiThread(std::function<void()> call)
{
    // Every call goes through the application object's queue, so calls run in posting order.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [call = std::move(call)]() mutable {
            call();
            call = nullptr;  // release what it holds on the GUI thread
        },
        Qt::QueuedConnection);
}

namespace {

// Jobs start on the GUI thread and end on their own, possibly at the same moment.
void growPool(QThreadPool& pool, int threads)
{
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    pool.setMaxThreadCount(pool.maxThreadCount() + threads);
}

}  // namespace

void runInBackground(std::function<void()> work)
{
    // A job holds its thread for as long as the tools run. The shared pool grows by one thread
    // for it meanwhile, so drop completions and sounds never queue behind a generation, also
    // where the pool has a single thread.
    QThreadPool* pool = QThreadPool::globalInstance();
    growPool(*pool, +1);
    pool->start([pool, work = std::move(work)]() mutable {
        const auto giveBack = qScopeGuard([pool] { growPool(*pool, -1); });
        QThread* thread = QThread::currentThread();
        const QThread::Priority previous = thread->priority();
        thread->setPriority(QThread::HighPriority);
        work();
        work = nullptr;
        // Pool threads start by inheriting, which cannot be set back explicitly.
        thread->setPriority(previous == QThread::InheritPriority ? QThread::NormalPriority : previous);
    });
}

}  // namespace glyphmill::window::actions
