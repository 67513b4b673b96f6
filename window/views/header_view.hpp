#pragma once

#include <QFont>
#include <QWidget>

#include "window/drawing/symbols.hpp"

class QLabel;

namespace glyphmill::window::views {

// The top row: the tinted badge with its symbol, the application's name and its one-line
// description. Reads no state; it looks the same in every state of the window.
class HeaderView : public QWidget {
    Q_OBJECT

public:
    explicit HeaderView(QWidget* parent = nullptr);

    static constexpr int badgeSide = 68;
    static constexpr qreal badgeRadius = 15;
    static constexpr qreal badgeTintOpacity = 0.14;
    // The application's icon is this badge too, drawn from the same figures.
    static constexpr drawing::Symbol badgeSymbol = drawing::Symbol::AppBadgeCheckmark;
    static constexpr int badgeSymbolSize = 31;
    static constexpr QFont::Weight badgeSymbolWeight = QFont::Medium;

    QWidget* badge() const { return badge_; }
    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColours();

    QWidget* badge_;
    QLabel* title_;
    QLabel* subtitle_;
};

}  // namespace glyphmill::window::views
