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

// A part of a window that reads as one group named by its label or heading (its accessible
// name): a screen reader says the name once as the focus enters the group, and the controls in
// it keep their own texts.
class LabelledGroup : public QWidget {
public:
    using QWidget::QWidget;
};

// How a description change is told with its text on the accessibility bus (Qt 6.4 sends it
// with the object in place of the text, which Orca drops); the window's assembly, which may
// reach the desktop layer, installs it. Without one, only Qt's own event is sent.
using DescriptionTeller = void (*)(QObject& object, const QString& description);
void setDescriptionTeller(DescriptionTeller teller);

// Every status reaches a screen reader once, at the moment it is written, on the control that
// has the focus in the window of `within`, whether or not the focus moves: the control's
// accessible description becomes the status (in its spoken form), with a change event carrying
// the text, which a screen reader speaks for the object it is on.
//
// While the window has the keys, the control gets the status only for the moment of its
// change event. While a dialog has them, the event is not spoken: then the area that shows the
// status (`shownIn`), which a screen reader reads with it whenever the keys come into it,
// tells it as they come back; a control outside the area keeps the status as its description
// until the focus moves to another control of the window, so it is read with the control. At
// launch the first control to get the keys outside the area carries `initialStatus`.
class StatusAnnouncer : public QObject {
public:
    explicit StatusAnnouncer(QWidget* within, QWidget* shownIn = nullptr, const QString& initialStatus = QString());

    void announce(const QString& status);

private:
    bool inShownArea(const QWidget& control) const;
    void carry(QWidget& control, bool tell);
    void tellOnce(QWidget& control);
    void restoreCarrier();

    QWidget* within_;
    QPointer<QWidget> shownIn_;
    QString spoken_;
    bool focusedOnce_ = false;
    QPointer<QWidget> carrier_;
    QString carrierOwnDescription_;
};

// The text a screen reader is given for one that is shown: the same words, without the
// separators a reader would name aloud ("·" is read as "middle dot").
QString spokenForm(const QString& shown);

}  // namespace glyphmill::window::views
