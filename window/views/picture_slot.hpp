#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

#include "window/state/window_state.hpp"

namespace glyphmill::window::views {

// The 210 × 210 slot of the drop area: the preview, fitted and rounded, or the placeholder tile.
class PictureSlot : public QWidget {
    Q_OBJECT

public:
    PictureSlot(std::shared_ptr<state::WindowState> state, QWidget* parent = nullptr);

    static constexpr int side = 210;
    static constexpr qreal cornerRadius = 28;
    static constexpr qreal placeholderOpacity = 0.055;

    // The preview as drawn in the slot (transparent outside the rounded shape), at `scale`
    // device pixels per unit; null while there is no preview.
    QImage renderedPreview(qreal scale) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<state::WindowState> state_;
    // The last rendering, kept with the picture it came from so repaints skip the rescale.
    mutable state::PreviewPicture renderedFrom_;
    mutable qreal renderedScale_ = 0;
    mutable QImage rendered_;
};

}  // namespace glyphmill::window::views
