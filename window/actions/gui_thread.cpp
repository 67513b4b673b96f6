#include "window/actions/gui_thread.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>

namespace glyphmill::window {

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

void runInBackground(std::function<void()> work)
{
    QThreadPool::globalInstance()->start([work = std::move(work)]() mutable {
        QThread* thread = QThread::currentThread();
        const QThread::Priority previous = thread->priority();
        thread->setPriority(QThread::HighPriority);
        work();
        work = nullptr;
        // Pool threads start by inheriting, which cannot be set back explicitly.
        thread->setPriority(previous == QThread::InheritPriority ? QThread::NormalPriority : previous);
    });
}

}  // namespace glyphmill::window
