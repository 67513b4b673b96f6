#pragma once

#include <QWidget>

#include <functional>

#include "window/content_view.hpp"

namespace glyphmill::app {

class WindowControls;

// One window of the application: frameless, its content reaching the top edge, with our own
// window buttons; dragging the background moves it and its edges resize it.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(const window::ContentView::ServicesFactory& services, QWidget* parent = nullptr);

    window::ContentView* content() const { return content_; }
    WindowControls* controls() const { return controls_; }

    // How far from an edge a press starts a resize instead of a move.
    static constexpr int resizeMargin = 6;
    Qt::Edges edgesAt(QPoint position) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    window::ContentView* content_;
    WindowControls* controls_;
};

}  // namespace glyphmill::app
