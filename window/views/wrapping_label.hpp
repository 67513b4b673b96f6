#pragma once

#include <QLabel>

namespace glyphmill::window::views {

// Plain text, centred, wrapped to the width it is given: at word boundaries where it can, and
// inside a word too long for a line, so no text ever makes it ask for more width.
class WrappingLabel : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The height of `lines` lines of this label's font, as its text would take them.
    int heightOfLines(int lines) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace glyphmill::window::views
