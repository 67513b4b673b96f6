#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <array>

namespace glyphmill::app {

class WindowControls;

// One of the three small round window buttons drawn where a title bar would hold them.
class WindowControlButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Kind { Close, Minimise, Zoom };
    WindowControlButton(Kind kind, WindowControls* group);

    static constexpr int diameter = 12;
    QSize sizeHint() const override { return {diameter, diameter}; }

    Kind kind() const { return kind_; }
    // The disc's colour now: the button's own while its window has the keys or the pointer is
    // over the row, a neutral grey otherwise; darker while pressed.
    QColor fillColour() const;
    // Whether the button's sign (×, −, +) is drawn: while the pointer is over the row.
    bool showsSign() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Kind kind_;
    WindowControls* group_;
};

// Close, minimise and zoom for a frameless window, in a row at its top left. Hovering the
// row shows every button's colour and sign together.
class WindowControls : public QWidget {
    Q_OBJECT

public:
    explicit WindowControls(QWidget* window);

    static constexpr int leftInset = 12;
    static constexpr int topInset = 10;
    static constexpr int spacing = 8;

    bool hovered() const { return hovered_; }
    // Close, minimise and zoom, in that order.
    const std::array<WindowControlButton*, 3>& buttons() const { return buttons_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    bool hovered_ = false;
    std::array<WindowControlButton*, 3> buttons_;
};

}  // namespace glyphmill::app
