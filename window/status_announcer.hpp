#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace glyphmill::window {

// Every status reaches a screen reader once, at the moment it is written, on the control that
// has the window's focus, whether or not the focus moves: the control's accessible description
// becomes the status (in its spoken form), with a change event carrying the text, which a
// screen reader speaks for the object it is on.
//
// While the window has the keys, the control gets the status only for the moment of its
// change event. While a dialog has them, the event is not spoken: then the area that shows the
// status (`shownIn`), which a screen reader reads with it whenever the keys come into it,
// tells it as they come back; a control outside the area keeps the status as its description
// until the focus moves to another control of the window, so it is read with the control.
class StatusAnnouncer : public QObject {
public:
    StatusAnnouncer(QWidget* shownIn, const QString& initialStatus);

    void announce(const QString& status);

private:
    void carry(QWidget& control, bool tell);
    void tellOnce(QWidget& control);
    void restoreCarrier();

    QWidget* shownIn_;
    QString spoken_;
    bool focusedOnce_ = false;
    QPointer<QWidget> carrier_;
    QString carrierOwnDescription_;
};

}  // namespace glyphmill::window
