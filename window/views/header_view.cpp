/*
 * Builds a fixed row of a painted badge and two lines of text, and keeps its colours in step with
 * the palette. The badge reads the palette each time it paints, while the labels hold colours of
 * their own, so applyColours sets those once at the end of construction and again on each palette
 * change.
 */
#include "window/views/header_view.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "window/drawing/continuous_corners.hpp"
#include "window/drawing/palette_colours.hpp"
#include "window/texts.hpp"
#include "window/views/symbol_widget.hpp"
#include "window/views/text_style.hpp"

namespace glyphmill::window::views {

namespace {

// The accent-tinted rounded tile behind the symbol.
class Badge : public QWidget {
public:
    explicit Badge(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(HeaderView::badgeSide, HeaderView::badgeSide);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolWidget(HeaderView::badgeSymbol, HeaderView::badgeSymbolSize,
                                           HeaderView::badgeSymbolWeight, SymbolTint::Accent, this),
                          0, Qt::AlignCenter);
    }

protected:
    // The tint is translucent, so the window's background shows through it, and the corners
    // outside the path stay unpainted.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(
            drawing::continuousRoundedRect(rect(), HeaderView::badgeRadius),
            drawing::colours::withOpacity(drawing::colours::accent(palette()), HeaderView::badgeTintOpacity));
    }
};

}  // namespace

HeaderView::HeaderView(QWidget* parent) : QWidget(parent)
{
    badge_ = new Badge(this);
    // Made without a parent, as is the subtitle; adding them to the title block's layout gives
    // them one, and with it an owner.
    title_ = new QLabel(texts::applicationName);
    title_->setFont(sizedFont(*title_, 29, QFont::Bold));
    subtitle_ = new QLabel(texts::subtitle);
    subtitle_->setFont(sizedFont(*subtitle_, 14, QFont::Normal));

    // The title block keeps its natural height so its two lines stay 4 apart in the taller row.
    auto* titleBlock = new QWidget(this);
    titleBlock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* titles = new QVBoxLayout(titleBlock);
    titles->setSpacing(4);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->addWidget(title_, 0, Qt::AlignLeft);
    titles->addWidget(subtitle_, 0, Qt::AlignLeft);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    row->addWidget(titleBlock, 0, Qt::AlignVCenter);
    // The stretch takes all spare width, which keeps the badge and titles together at the leading
    // edge.
    row->addStretch(1);
    applyColours();
}

void HeaderView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The labels' colours were worked out from the old palette and would stay as they were after a
    // switch between light and dark.
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void HeaderView::applyColours()
{
    setTextColour(*title_, drawing::colours::primary(palette()));
    setTextColour(*subtitle_, drawing::colours::secondary(palette()));
}

}  // namespace glyphmill::window::views
