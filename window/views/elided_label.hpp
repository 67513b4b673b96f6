#pragma once

#include <QString>
#include <QWidget>

namespace glyphmill::window::views {

// One line of text, centred, shortened at the end with an ellipsis when it does not fit;
// it never wraps and never asks for more width than it is given.
class ElidedLabel : public QWidget {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    // What is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

}  // namespace glyphmill::window::views
