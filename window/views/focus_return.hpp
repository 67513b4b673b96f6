#pragma once

class QWidget;

namespace glyphmill::window::views {

// Whether a keyboard user landing on the control could use it: shown, enabled, reached by Tab
// and, for the generate button, available or busy with its job (it acts again when that ends).
bool canAct(const QWidget& control);

// After a dialog or the alert over `window` closes: makes the window active again and puts the
// focus on `opener`, or where that one cannot act, on the next control in Tab order that can.
// Without an opener, the window's own focus stays where it is if it can act.
void returnFocus(QWidget& window, QWidget* opener);

}  // namespace glyphmill::window::views
