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

// The accent-filled push button; it paints its own bezel so the fill is the accent. Disabled,
// it shows a neutral bezel with dimmed ink.
class ProminentButton : public QPushButton {
    Q_OBJECT

public:
    explicit ProminentButton(int width, QWidget* parent = nullptr);

    QColor fillColour() const;
    QColor inkColour() const;
    QSize sizeHint() const override;

    // Opacities of the primary colour for the disabled bezel and its ink.
    static constexpr qreal disabledFillOpacity = 0.12;
    static constexpr qreal disabledInkOpacity = 0.5;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int width_;
};

}  // namespace glyphmill::window::views
