/*
 * Declares a panel whose two controls and the shared WindowState keep each other in step: edits
 * are written to the state, and its change signals lead to refresh, which copies the state back.
 * The accessors hand out child widgets that the panel owns.
 */
#pragma once

#include <QWidget>

#include <memory>

#include "window/state/window_state.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace glyphmill::window::views {

// The tinted box with the icon's name and the keep-folder switch, both bound to the state.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    explicit SettingsView(std::shared_ptr<state::WindowState> state, QWidget* parent = nullptr);

    static constexpr int padding = 18;
    static constexpr int rowSpacing = 15;
    static constexpr int labelWidth = 135;
    static constexpr qreal cornerRadius = 15;
    static constexpr qreal tintOpacity = 0.035;

    QLabel* nameLabel() const { return nameLabel_; }
    QLineEdit* nameField() const { return nameField_; }
    QLabel* outputLabel() const { return outputLabel_; }
    QCheckBox* keepSwitch() const { return keepSwitch_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Sets the text and the check mark only where they differ from the state, which ends the round
    // of signals.
    void refresh();

    std::shared_ptr<state::WindowState> state_;
    QLabel* nameLabel_;
    QLineEdit* nameField_;
    QLabel* outputLabel_;
    QCheckBox* keepSwitch_;
};

}  // namespace glyphmill::window::views
