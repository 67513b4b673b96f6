#include "window/views/accessibility.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>

#include "window/views/drop_area_view.hpp"
#include "window/views/elided_label.hpp"
#include "window/views/symbol_buttons.hpp"

namespace glyphmill::window::views {

namespace {

// A push button whose availability is its own, not the widget's enabled flag.
class ProminentButtonAccessible final : public QAccessibleWidget {
public:
    explicit ProminentButtonAccessible(ProminentButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.disabled = !button().isAvailable();
        state.focusable = state.focusable || button().hasFocus();
        state.busy = button().isBusy();
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = button().text();
        return text;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (button().isAvailable())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            if (button().isAvailable())
                button().animateClick();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    ProminentButton& button() const { return *static_cast<ProminentButton*>(widget()); }
};

QAccessibleInterface* interfaceFor(const QString&, QObject* object)
{
    if (auto* button = dynamic_cast<ProminentButton*>(object))
        return new ProminentButtonAccessible(button);
    if (auto* drop = dynamic_cast<DropAreaView*>(object))
        return new QAccessibleWidget(drop, QAccessible::Grouping);
    if (auto* group = dynamic_cast<LabelledGroup*>(object))
        return new QAccessibleWidget(group, QAccessible::Grouping);
    if (auto* title = dynamic_cast<ElidedLabel*>(object))
        return new QAccessibleWidget(title, QAccessible::StaticText);
    return nullptr;
}

}  // namespace

void installAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&interfaceFor);
        return true;
    }();
    (void)installed;
}

QString spokenForm(const QString& shown)
{
    QString spoken = shown;
    spoken.replace(QString::fromUtf8(" \u00b7 "), QStringLiteral(", "));
    return spoken;
}

}  // namespace glyphmill::window::views
