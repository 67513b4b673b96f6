#include "window/views/settings_view.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "window/drawing/continuous_corners.hpp"
#include "window/drawing/palette_colours.hpp"
#include "window/texts.hpp"
#include "window/views/accessibility.hpp"
#include "window/views/symbol_buttons.hpp"
#include "window/views/text_style.hpp"

namespace glyphmill::window::views {

SettingsView::SettingsView(std::shared_ptr<state::WindowState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state))
{
    installAccessibility();
    // One font for everything inside the panel; the children inherit it.
    setFont(sizedFont(*this, 13, QFont::Normal));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    nameLabel_ = new QLabel(texts::nameLabel, this);
    nameLabel_->setFixedWidth(labelWidth);
    nameLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    nameField_ = new QLineEdit(this);
    nameField_->setAccessibleName(nameLabel_->text());
    nameLabel_->setBuddy(nameField_);

    // The switch's row is a group named by the row's label: a screen reader says both the
    // label and the switch's own text (as the switch's label, the row's would replace it).
    auto* output = new LabelledGroup(this);
    output->setAccessibleName(texts::outputLabel);
    outputLabel_ = new QLabel(texts::outputLabel, output);
    outputLabel_->setFixedWidth(labelWidth);
    outputLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    keepSwitch_ = new QCheckBox(texts::keepIconsetSwitch, output);
    keepSwitch_->setAccessibleName(keepSwitch_->text());
    ringOnlyForKeyboardFocus(*nameField_);
    ringOnlyForKeyboardFocus(*keepSwitch_);

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel_);
    nameRow->addWidget(nameField_, 1);
    auto* outputRow = new QHBoxLayout(output);
    outputRow->setContentsMargins(0, 0, 0, 0);
    // The name row takes the column's spacing; this one, in a widget of its own, is given it.
    outputRow->setSpacing(rowSpacing);
    outputRow->addWidget(outputLabel_);
    outputRow->addWidget(keepSwitch_);
    outputRow->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(rowSpacing);
    column->addLayout(nameRow);
    column->addWidget(output);

    // Edits go straight into the state; the controls then follow the state like any reader.
    connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) { state_->setOutputName(text); });
    connect(keepSwitch_, &QCheckBox::toggled, this, [this](bool on) { state_->setKeepIconset(on); });
    connect(state_.get(), &state::WindowState::outputNameChanged, this, &SettingsView::refresh);
    connect(state_.get(), &state::WindowState::keepIconsetChanged, this, &SettingsView::refresh);
    refresh();
}

void SettingsView::refresh()
{
    // The placeholder only ever shows in an empty field; kept only then, a screen reader does
    // not read it as the description of a filled-in name.
    nameField_->setPlaceholderText(state_->outputName().isEmpty() ? texts::initialOutputName : QString());
    if (nameField_->text() != state_->outputName()) {
        nameField_->setText(state_->outputName());
        // A name put there for the user shows from its start; one being typed keeps the caret.
        if (!nameField_->hasFocus())
            nameField_->setCursorPosition(0);
    }
    if (keepSwitch_->isChecked() != state_->keepIconset())
        keepSwitch_->setChecked(state_->keepIconset());
}

void SettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(drawing::continuousRoundedRect(rect(), cornerRadius),
                     drawing::colours::withOpacity(drawing::colours::primary(palette()), tintOpacity));
}

}  // namespace glyphmill::window::views
