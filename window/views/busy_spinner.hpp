#pragma once

#include <QTimer>
#include <QWidget>

namespace glyphmill::window::views {

// A small indeterminate spinner: a ring of fading spokes that turns while shown.
class BusySpinner : public QWidget {
    Q_OBJECT

public:
    explicit BusySpinner(QWidget* parent = nullptr);

    static constexpr int side = 16;

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
};

}  // namespace glyphmill::window::views
