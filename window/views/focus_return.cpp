#include "window/views/focus_return.hpp"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

#include "window/views/symbol_buttons.hpp"

namespace glyphmill::window::views {

bool canAct(const QWidget& control)
{
    if (!control.isVisible() || !control.isEnabled() || !(control.focusPolicy() & Qt::TabFocus))
        return false;
    // A generate button busy with its job keeps the keys: it is where the user was and acts
    // again when the job ends; moving them would land a repeated key press elsewhere.
    const auto* prominent = qobject_cast<const ProminentButton*>(&control);
    return !prominent || prominent->isAvailable() || prominent->isBusy();
}

namespace {

// How long after a dialog closes a loss of the keys is taken as the dialog's doing.
constexpr int settleMilliseconds = 2000;

void activate(QWidget& window)
{
    // Qt hands the keys to no window while a popup is open, and a closing file dialog can leave
    // its file name completer open: the window would never be active again.
    for (int left = 8; left > 0 && QApplication::activePopupWidget(); --left)
        QApplication::activePopupWidget()->close();
    window.raise();
    window.activateWindow();
    QPointer<QWidget> guarded = &window;
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &window, [guarded, watch](QWindow* now) {
        if (now)
            return;
        QObject::disconnect(*watch);
        if (guarded && !QApplication::activeModalWidget())
            guarded->activateWindow();
    });
    QTimer::singleShot(settleMilliseconds, &window, [watch] { QObject::disconnect(*watch); });
}

}  // namespace

void returnFocus(QWidget& window, QWidget* opener)
{
    // A dialog the closing one opened in turn (the alert after a refused picture) keeps the keys.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &window)
        return;
    // The window manager does not always hand the keys back to a window whose dialog was
    // accepted; asking for them is harmless when it did.
    activate(window);

    QWidget* start = opener && opener->window() == &window ? opener : window.focusWidget();
    if (!start)
        start = &window;
    QWidget* target = start;
    while (target->window() != &window || !canAct(*target)) {
        target = target->nextInFocusChain();
        if (target == start)
            return;  // nothing in the window can act
    }
    // The ring shows, as after Tab: the keyboard brought the user here.
    target->setFocus(Qt::TabFocusReason);
}

}  // namespace glyphmill::window::views
