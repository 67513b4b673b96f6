#pragma once

#include <QIcon>
#include <QPushButton>

class QPainter;

namespace glyphmill::window::views {

// Space between a button's symbol and its title.
inline constexpr int symbolLabelGap = 6;

// Width of a symbol followed by its title (either may be missing), `symbolLabelGap` apart.
int symbolLabelWidth(const QFontMetrics& metrics, const QIcon& icon, QSize iconSize, const QString& text);

// Paints the symbol followed by the title, centred together in `box`, the title in `ink`.
void paintSymbolLabel(QPainter& painter, const QRect& box, const QIcon& icon, QIcon::Mode mode, QSize iconSize,
                      const QString& text, const QColor& ink);

// The ordinary bordered push button, whose symbol keeps the same gap to its title as the
// prominent button's.
class BorderedButton : public QPushButton {
    Q_OBJECT

public:
    explicit BorderedButton(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The accent-filled push button; it paints its own bezel so the fill is the accent.
//
// Unavailable, it shows a neutral bezel with dimmed ink and ignores presses, but unlike a
// disabled widget it keeps the keyboard focus it has, so focus never jumps to another control
// while a job runs; once focus leaves it, Tab passes it by until it is available again.
// While busy its content is something else (a spinner), which accessibility reports.
class ProminentButton : public QPushButton {
    Q_OBJECT

public:
    // The label's frame is `labelWidth` wide, or as wide as `title` with its symbol needs if
    // that is more; the bezel grows around the frame. The frame stays while the title is hidden.
    ProminentButton(int labelWidth, const QString& title, QWidget* parent = nullptr);

    void setAvailable(bool available);
    bool isAvailable() const { return available_; }
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

    QColor fillColour() const;
    QColor inkColour() const;
    // The width the label's frame has.
    int labelFrameWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Opacities of the primary colour for the unavailable bezel and its ink.
    static constexpr qreal disabledFillOpacity = 0.12;
    static constexpr qreal disabledInkOpacity = 0.5;

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int labelWidth_;
    QString title_;
    bool available_ = true;
    bool busy_ = false;
};

// Return and Enter press the focused push button, as Space does.
void pressOnReturn(QAbstractButton& button);

// The focus ring shows only while focus moves by keyboard, for the style's controls and ours
// alike: Tab shows it, and a click on `control` takes it away again (the style alone would keep
// showing it on every click once Tab had been pressed).
void ringOnlyForKeyboardFocus(QWidget& control);
bool showsFocusRing(const QWidget& widget);

}  // namespace glyphmill::window::views
