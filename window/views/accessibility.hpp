#pragma once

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

// The text a screen reader is given for one that is shown: the same words, without the
// separators a reader would name aloud ("·" is read as "middle dot").
QString spokenForm(const QString& shown);

}  // namespace glyphmill::window::views
