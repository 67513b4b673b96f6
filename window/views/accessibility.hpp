#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace glyphmill::window::views {

// Tells assistive technology what the window's drawn widgets are: the generate button with its
// availability and busy states, the drop area as a named region, the picture's title as text.
// Safe to call more than once; the views call it before they build.
void installAccessibility();

// Status changes reach a screen reader as the accessible description of the control that has
// the focus in the window (with its change event), which a screen reader speaks for the object
// it is on; the window makes sure some control has the focus after every dialog and alert.
// The control gets its own description back when the focus leaves it.
class StatusAnnouncer : public QObject {
public:
    // Announces in the window of `within`.
    explicit StatusAnnouncer(QWidget* within);

    void announce(const QString& status);

private:
    void restoreCarrier();

    QWidget* within_;
    QPointer<QWidget> carrier_;
    QString carrierOwnDescription_;
};

}  // namespace glyphmill::window::views
