#include "window/status_announcer.hpp"

#include <QApplication>
#include <QWidget>

#include "platform/desktop/bridge_events.hpp"
#include "window/views/accessibility.hpp"

namespace glyphmill::window {

StatusAnnouncer::StatusAnnouncer(QWidget* shownIn, const QString& initialStatus)
    : QObject(shownIn), shownIn_(shownIn), spoken_(views::spokenForm(initialStatus))
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!now || now->window() != shownIn_->window())
            return;
        // Only a move to another control of the window ends the carrier's turn: across the
        // alert or a dialog it keeps the status, which is read with it when the keys come back.
        if (old && old == carrier_ && old->window() == now->window())
            restoreCarrier();
        // The first status is read with the first control to get the keys.
        if (!focusedOnce_) {
            focusedOnce_ = true;
            if (!shownIn_->isAncestorOf(now))
                carry(*now, false);
        }
    });
}

void StatusAnnouncer::announce(const QString& status)
{
    spoken_ = views::spokenForm(status);
    // The window's own focus, also while a closing dialog still has the keys: the window gets
    // them back next.
    QWidget* focused = shownIn_->window()->focusWidget();
    if (!focused)
        return;
    // Told now, a status is not kept to be read again when the keys come back from an alert.
    const bool heardNow = QApplication::activeWindow() == shownIn_->window();
    if (heardNow || shownIn_->isAncestorOf(focused))
        tellOnce(*focused);
    else
        carry(*focused, true);
}

void StatusAnnouncer::carry(QWidget& control, bool tell)
{
    if (&control != carrier_) {
        restoreCarrier();
        carrier_ = &control;
        carrierOwnDescription_ = control.accessibleDescription();
    }
    control.setAccessibleDescription(spoken_);
    if (tell)
        desktop::raiseDescriptionChanged(control, spoken_);
}

void StatusAnnouncer::tellOnce(QWidget& control)
{
    restoreCarrier();
    const QString own = control.accessibleDescription();
    control.setAccessibleDescription(spoken_);
    desktop::raiseDescriptionChanged(control, spoken_);
    // Its own again at once; a description that is empty or unchanged is not spoken.
    control.setAccessibleDescription(own);
    desktop::raiseDescriptionChanged(control, own);
}

void StatusAnnouncer::restoreCarrier()
{
    if (carrier_)
        carrier_->setAccessibleDescription(carrierOwnDescription_);
    carrier_.clear();
}

}  // namespace glyphmill::window
