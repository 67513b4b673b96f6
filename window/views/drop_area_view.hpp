#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "window/state/window_state.hpp"

class QLabel;
class QMimeData;
class QPushButton;

namespace glyphmill::window::views {

class ElidedLabel;
class PictureSlot;

// What the drop area hands on: a press of its button, and drags and drops of files.
struct DropAreaHandlers {
    std::function<void()> selectImage;
    std::function<bool(const QMimeData&)> offersFileURL;  // only such drags are accepted
    std::function<bool(const QMimeData&)> drop;           // the drop's success
};

// The large rounded panel: picture slot, file name, status and the pick button; the whole
// panel is the window's drop target.
class DropAreaView : public QWidget {
    Q_OBJECT

public:
    DropAreaView(std::shared_ptr<state::WindowState> state, DropAreaHandlers handlers, QWidget* parent = nullptr);

    static constexpr int spacing = 15;
    static constexpr int verticalPadding = 25;
    static constexpr qreal cornerRadius = 22;

    PictureSlot* pictureSlot() const { return slot_; }
    ElidedLabel* titleLine() const { return title_; }
    QLabel* statusLine() const { return status_; }
    QPushButton* pickButton() const { return pick_; }

    // The panel's look for the current state.
    QColor fillColour() const;
    QColor borderColour() const;
    qreal borderWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refresh();
    void applyColours();

    std::shared_ptr<state::WindowState> state_;
    DropAreaHandlers handlers_;
    PictureSlot* slot_;
    ElidedLabel* title_;
    QLabel* status_;
    QPushButton* pick_;
};

}  // namespace glyphmill::window::views
