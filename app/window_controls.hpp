#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace glyphmill::app {

// One of the three small round window buttons drawn where a title bar would hold them.
class WindowControlButton : public QAbstractButton {
public:
    enum class Kind { Close, Minimise, Zoom };
    WindowControlButton(Kind kind, QWidget* parent);

    static constexpr int diameter = 12;
    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Kind kind_;
};

// Close, minimise and zoom for a frameless window, in a row at its top left.
class WindowControls : public QWidget {
public:
    explicit WindowControls(QWidget* window);

    static constexpr int leftInset = 12;
    static constexpr int topInset = 10;
    static constexpr int spacing = 8;
};

}  // namespace glyphmill::app
