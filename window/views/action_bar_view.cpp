/*
 * Lays out the bottom row of buttons and keeps it in step with the shared window state. Three
 * state signals lead to one refresh, which works out visibility, title, busy flag and availability
 * afresh from the state. Clicks travel the other way: each one looks at the state again and then
 * calls a handler. The icons depend on the palette rather than the state, so they are made on a
 * path of their own, at construction and after a palette change.
 */
#include "window/views/action_bar_view.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>

#include "window/drawing/palette_colours.hpp"
#include "window/drawing/symbols.hpp"
#include "window/state/derived.hpp"
#include "window/texts.hpp"
#include "window/views/accessibility.hpp"
#include "window/views/busy_spinner.hpp"

namespace glyphmill::window::views {

namespace derived = state::derived;

ActionBarView::ActionBarView(std::shared_ptr<state::WindowState> state, ActionBarHandlers handlers, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), handlers_(std::move(handlers))
{
    installAccessibility();
    reveal_ = new BorderedButton(texts::revealButton, this);
    reveal_->setAccessibleName(reveal_->text());
    sizes_ = new BorderedButton(texts::sizesButton, this);
    sizes_->setAccessibleName(sizes_->text());
    generate_ = new ProminentButton(generateWidth, texts::generateButton, this);
    // Set apart from the title, because refresh empties the title while a job runs and the button
    // would then have no name to read out.
    generate_->setAccessibleName(texts::generateButton);
    // The casts give the list a single element type, which the loop needs to deduce it.
    for (QPushButton* button : {static_cast<QPushButton*>(reveal_), static_cast<QPushButton*>(sizes_),
                                static_cast<QPushButton*>(generate_)}) {
        pressOnReturn(*button);
        ringOnlyForKeyboardFocus(*button);
    }
    spinner_ = new BusySpinner(generate_);
    spinner_->hide();
    auto* inside = new QHBoxLayout(generate_);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addWidget(spinner_, 0, Qt::AlignCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(reveal_);
    row->addWidget(sizes_);
    // The stretch takes the spare width, so the generate button stays at the right edge while the
    // other two are hidden.
    row->addStretch(1);
    row->addWidget(generate_);

    // The state is asked again at the click, as the button only shows what the last refresh found.
    // A handler may be left empty, and calling an empty std::function would throw.
    connect(generate_, &QPushButton::clicked, this, [this] {
        if (!derived::generateDisabled(*state_) && handlers_.generateIcon)
            handlers_.generateIcon();
    });
    // The path is read at the click, so the handler gets the latest result, and nothing happens
    // when there is none.
    connect(reveal_, &QPushButton::clicked, this, [this] {
        if (const auto& target = state_->generatedICNSURL(); target && handlers_.revealInFinder)
            handlers_.revealInFinder(*target);
    });
    connect(sizes_, &QPushButton::clicked, this, [this] {
        if (const auto& icon = state_->generatedICNSURL(); icon && handlers_.showSizes)
            handlers_.showSizes(*icon);
    });

    using state::WindowState;
    // Uses state_ because the parameter was moved from above and is now null.
    for (auto signal :
         {&WindowState::selectedURLChanged, &WindowState::isGeneratingChanged, &WindowState::generatedICNSURLChanged})
        connect(state_.get(), signal, this, &ActionBarView::refresh);
    // The signals report later changes only, so the first look is set by hand.
    applyIcons();
    refresh();
}

void ActionBarView::refresh()
{
    reveal_->setVisible(state_->generatedICNSURL().has_value());
    sizes_->setVisible(state_->generatedICNSURL().has_value());
    const bool busy = state_->isGenerating();
    generate_->setText(busy ? QString() : texts::generateButton);
    generate_->setBusy(busy);
    // Unavailable rather than disabled: a disabled button would hand its focus to the next
    // control, and a key press meant for it would land there.
    generate_->setAvailable(!derived::generateDisabled(*state_));
    // The spinner replaces the title in the middle of the button, which keeps its width.
    spinner_->setVisible(busy);
    generate_->update();
}

void ActionBarView::applyIcons()
{
    const QPalette& p = palette();
    const auto place = [](QPushButton& button, drawing::Symbol symbol, const QColor& ink, const QColor& disabledInk) {
        // The symbol is as tall as a line of the button's title, like a glyph of it.
        QFont font = button.font();
        font.setPixelSize(QFontMetrics(font).height());
        button.setIcon(drawing::symbolIcon(symbol, font, ink, disabledInk));
        button.setIconSize(drawing::symbolSize(symbol, font).toSize());
    };
    place(*reveal_, drawing::Symbol::Folder, p.color(QPalette::Active, QPalette::ButtonText),
          p.color(QPalette::Disabled, QPalette::ButtonText));
    place(*sizes_, drawing::Symbol::Sizes, p.color(QPalette::Active, QPalette::ButtonText),
          p.color(QPalette::Disabled, QPalette::ButtonText));
    place(*generate_, drawing::Symbol::WandAndStars, p.color(QPalette::Active, QPalette::HighlightedText),
          drawing::colours::withOpacity(drawing::colours::primary(p), ProminentButton::disabledInkOpacity));
}

void ActionBarView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The icons are made with the ink colours of the moment and would keep the old ones after a
    // change of theme.
    if (event->type() == QEvent::PaletteChange)
        applyIcons();
}

}  // namespace glyphmill::window::views
