#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace glyphmill::window::views {

// A warning laid out as the desktop's own message boxes are: the style's warning icon, a bold
// heading, the message below it and one button that dismisses it, the default and the Escape
// key's. The message is plain text, shown and copied exactly as written. Assistive technology
// is told it is an alert, as it is told of a message box.
class AlertDialog : public QDialog {
    Q_OBJECT

public:
    AlertDialog(const QString& heading, const QString& buttonText, QWidget* parent);

    // The message's measure in average character widths: a line up to the widest stays whole.
    static constexpr int narrowestMessage = 36;
    static constexpr int widestMessage = 64;

    void setMessage(const QString& message);
    QString heading() const { return heading_; }
    QString message() const;

    const QLabel* headingLabel() const { return headingLabel_; }
    const QLabel* messageLabel() const { return messageLabel_; }
    QPushButton* button() const { return button_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showStyleIcon();
    void fitToMessage();

    QString heading_;
    QLabel* iconLabel_ = nullptr;
    QLabel* headingLabel_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QPushButton* button_ = nullptr;
};

}  // namespace glyphmill::window::views
