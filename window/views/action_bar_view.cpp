#include "window/views/action_bar_view.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "window/state/derived.hpp"
#include "window/views/busy_spinner.hpp"
#include "window/views/continuous_corners.hpp"
#include "window/views/palette_colours.hpp"
#include "window/views/symbols.hpp"

namespace glyphmill::views {

namespace derived = window::derived;

namespace {
constexpr qreal bezelRadius = 6;
constexpr qreal disabledFillOpacity = 0.12;
constexpr qreal disabledInkOpacity = 0.45;
const QString generateTitle = QStringLiteral("Generar icono");
}  // namespace

ProminentButton::ProminentButton(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
}

QSize ProminentButton::sizeHint() const
{
    // As tall as an ordinary push button of the same font.
    QPushButton plain(text());
    plain.setFont(font());
    plain.setIcon(icon());
    return {ActionBarView::generateWidth, plain.sizeHint().height()};
}

QColor ProminentButton::fillColour() const
{
    // A disabled button loses its accent and shows a neutral bezel.
    return isEnabled() ? colours::accent(palette()) : colours::withOpacity(colours::primary(palette()), disabledFillOpacity);
}

QColor ProminentButton::inkColour() const
{
    return isEnabled() ? palette().color(QPalette::Active, QPalette::HighlightedText)
                       : colours::withOpacity(colours::primary(palette()), disabledInkOpacity);
}

void ProminentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bezel = QRectF(rect()).adjusted(0.5, 1.5, -0.5, -1.5);
    QColor fill = fillColour();
    if (isDown())
        fill = fill.darker(115);
    painter.fillPath(continuousRoundedRect(bezel, bezelRadius), fill);
    if (hasFocus()) {
        painter.setPen(QPen(colours::withOpacity(colours::accent(palette()), 0.5), 2));
        painter.drawPath(continuousRoundedRect(bezel.adjusted(-0.5, -0.5, 0.5, 0.5), bezelRadius + 1));
    }
    if (text().isEmpty())
        return;

    // Symbol, then title, centred together.
    const int iconSide = iconSize().height();
    const int gap = 6;
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int total = (icon().isNull() ? 0 : iconSide + gap) + textWidth;
    int x = (width() - total) / 2;
    if (!icon().isNull()) {
        icon().paint(&painter, QRect(x, (height() - iconSide) / 2, iconSide, iconSide), Qt::AlignCenter,
                     isEnabled() ? QIcon::Normal : QIcon::Disabled);
        x += iconSide + gap;
    }
    painter.setPen(inkColour());
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

ActionBarView::ActionBarView(std::shared_ptr<window::WindowState> state, ActionBarHandlers handlers, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), handlers_(std::move(handlers))
{
    reveal_ = new QPushButton(QStringLiteral("Mostrar en Finder"), this);
    reveal_->setAccessibleName(reveal_->text());
    reveal_->setAutoDefault(false);
    generate_ = new ProminentButton(this);
    generate_->setAccessibleName(generateTitle);
    generate_->setFixedWidth(generateWidth);
    spinner_ = new BusySpinner(generate_);
    spinner_->hide();
    auto* inside = new QHBoxLayout(generate_);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addWidget(spinner_, 0, Qt::AlignCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(reveal_);
    row->addStretch(1);
    row->addWidget(generate_);

    connect(generate_, &QPushButton::clicked, this, [this] {
        if (!derived::generateDisabled(*state_) && handlers_.generateIcon)
            handlers_.generateIcon();
    });
    connect(reveal_, &QPushButton::clicked, this, [this] {
        if (const auto target = derived::revealTarget(*state_); target && handlers_.revealInFinder)
            handlers_.revealInFinder(*target);
    });

    using window::WindowState;
    for (auto signal : {&WindowState::selectedURLChanged, &WindowState::isGeneratingChanged,
                        &WindowState::generatedICNSURLChanged})
        connect(state_.get(), signal, this, &ActionBarView::refresh);
    applyIcons();
    refresh();
}

void ActionBarView::refresh()
{
    reveal_->setVisible(derived::revealTarget(*state_).has_value());
    const bool busy = derived::generateBusy(*state_);
    generate_->setText(busy ? QString() : generateTitle);
    generate_->setEnabled(!derived::generateDisabled(*state_));
    // The spinner replaces the title in the middle of the button, which keeps its width.
    spinner_->setVisible(busy);
    generate_->update();
}

void ActionBarView::applyIcons()
{
    const QPalette& p = palette();
    reveal_->setIcon(symbolIcon(Symbol::Folder, reveal_->font(), p.color(QPalette::ButtonText),
                                p.color(QPalette::Disabled, QPalette::ButtonText)));
    generate_->setIcon(symbolIcon(Symbol::WandAndStars, generate_->font(), p.color(QPalette::Active, QPalette::HighlightedText),
                                  colours::withOpacity(colours::primary(p), disabledInkOpacity)));
}

void ActionBarView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyIcons();
}

}  // namespace glyphmill::views
