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

namespace {
DescriptionTeller descriptionTeller = nullptr;
}  // namespace

void setDescriptionTeller(DescriptionTeller teller)
{
    descriptionTeller = teller;
}

StatusAnnouncer::StatusAnnouncer(QWidget* within, QWidget* shownIn, const QString& initialStatus)
    : QObject(within), within_(within), shownIn_(shownIn), spoken_(spokenForm(initialStatus))
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!now || now->window() != within_->window())
            return;
        // Only a move to another control of the window ends the carrier's turn: across the
        // alert or a dialog it keeps the status, which is read with it when the keys come back.
        if (old && old == carrier_ && old->window() == now->window())
            restoreCarrier();
        // The first status is read with the first control to get the keys.
        if (!focusedOnce_) {
            focusedOnce_ = true;
            if (!spoken_.isEmpty() && !inShownArea(*now))
                carry(*now, false);
        }
    });
}

void StatusAnnouncer::announce(const QString& status)
{
    spoken_ = spokenForm(status);
    // The window's own focus, also while a closing dialog still has the keys: the window gets
    // them back next.
    QWidget* focused = within_->window()->focusWidget();
    if (!focused)
        return;
    // Told now, a status is not kept to be read again when the keys come back from an alert.
    const bool heardNow = QApplication::activeWindow() == within_->window();
    if (heardNow || inShownArea(*focused))
        tellOnce(*focused);
    else
        carry(*focused, true);
}

bool StatusAnnouncer::inShownArea(const QWidget& control) const
{
    return shownIn_ && shownIn_->isAncestorOf(&control);
}

void StatusAnnouncer::carry(QWidget& control, bool tell)
{
    if (&control != carrier_) {
        restoreCarrier();
        carrier_ = &control;
        carrierOwnDescription_ = control.accessibleDescription();
    }
    control.setAccessibleDescription(spoken_);
    if (tell && descriptionTeller)
        descriptionTeller(control, spoken_);
}

void StatusAnnouncer::tellOnce(QWidget& control)
{
    restoreCarrier();
    const QString own = control.accessibleDescription();
    control.setAccessibleDescription(spoken_);
    if (descriptionTeller)
        descriptionTeller(control, spoken_);
    // Its own again at once; a description that is empty or unchanged is not spoken.
    control.setAccessibleDescription(own);
    if (descriptionTeller)
        descriptionTeller(control, own);
}

void StatusAnnouncer::restoreCarrier()
{
    if (carrier_)
        carrier_->setAccessibleDescription(carrierOwnDescription_);
    carrier_.clear();
}

QString spokenForm(const QString& shown)
{
    QString spoken = shown;
    spoken.replace(QString::fromUtf8(" \u00b7 "), QStringLiteral(", "));
    return spoken;
}

}  // namespace glyphmill::window::views
