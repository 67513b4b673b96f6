#pragma once

#include <QWidget>

#include "window/drawing/symbols.hpp"

namespace glyphmill::window::views {

// Which palette colour a symbol is drawn in.
enum class SymbolTint { Accent, Secondary };

// One symbol drawn like a glyph of the widget's font, in a palette colour.
class SymbolWidget : public QWidget {
    Q_OBJECT

public:
    SymbolWidget(drawing::Symbol symbol, int pixelSize, QFont::Weight weight, SymbolTint tint,
                 QWidget* parent = nullptr);

    drawing::Symbol symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    drawing::Symbol symbol_;
    SymbolTint tint_;
};

}  // namespace glyphmill::window::views
