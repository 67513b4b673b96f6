// What a screen reader finds in the window, read through Qt's own accessibility interfaces:
// names, roles, states, relations, and the events it speaks.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/glyphmill_app.hpp"
#include "app/main_window.hpp"
#include "tests/app/open_window_fixture.hpp"
#include "window/content_view.hpp"
#include "window/views/action_bar_view.hpp"
#include "window/views/drop_area_view.hpp"
#include "window/views/settings_view.hpp"

namespace glyphmill::testing {
namespace {

// Looks at the window from the outside, as assistive software would: the tests change the state or
// the focus, call settle(), then read roles, names, descriptions and states back through
// QAccessible rather than from the widgets.
class AccessibilityTest : public OpenWindowTest {
protected:
    QWidget* generate() const { return window->content()->actionBar()->generateButton(); }

    // Every interface under the window's, depth first.
    std::vector<QAccessibleInterface*> tree() const
    {
        std::vector<QAccessibleInterface*> all;
        // A std::function rather than a plain lambda, because the walk calls itself by name. The
        // window's own interface is the starting point and is not in the result; null children are
        // skipped.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* iface) {
            for (int i = 0; i < iface->childCount(); ++i) {
                if (QAccessibleInterface* child = iface->child(i)) {
                    all.push_back(child);
                    walk(child);
                }
            }
        };
        walk(QAccessible::queryAccessibleInterface(window));
        return all;
    }

    // The one interface of the tree with this role and name.
    QAccessibleInterface* find(QAccessible::Role role, const QString& name) const
    {
        QAccessibleInterface* found = nullptr;
        for (QAccessibleInterface* iface : tree()) {
            if (iface->role() == role && iface->text(QAccessible::Name) == name) {
                // The search goes on after a match so that a second one is reported. These are
                // EXPECTs because an ASSERT cannot be used in a function that returns a value; the
                // test goes on after a failure, so callers check the result for null themselves.
                EXPECT_EQ(found, nullptr) << "two of " << name.toStdString();
                found = iface;
            }
        }
        EXPECT_NE(found, nullptr) << "no " << name.toStdString() << " of role " << role;
        return found;
    }

    // Qt keeps one interface per object and owns it, so the pointer must not be deleted and can be
    // held while the widget lives.
    static QAccessibleInterface* of(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }
};

TEST_F(AccessibilityTest, EveryPartHasItsRoleAndName)
{
    applyLook(state(), "long");
    settle();
    struct Part {
        QAccessible::Role role;
        QString name;
        bool focusable;
    };
    const std::vector<Part> parts = {
        // The drop area reads as what it shows: here the picture's name.
        {QAccessible::Grouping,
         QString::fromUtf8(
             "un-nombre-de-archivo-larguisimo-que-no-cabe-en-una-sola-linea-del-panel-de-la-ventana.png"),
         false},
        {QAccessible::StaticText,
         QString::fromUtf8(
             "un-nombre-de-archivo-larguisimo-que-no-cabe-en-una-sola-linea-del-panel-de-la-ventana.png"),
         false},
        {QAccessible::Button, QString::fromUtf8("Seleccionar imagen…"), true},
        {QAccessible::EditableText, QString::fromUtf8("Nombre del icono"), true},
        {QAccessible::CheckBox, QString::fromUtf8("Conservar también la carpeta .iconset"), true},
        {QAccessible::Button, QString::fromUtf8("Generar icono"), true},
        {QAccessible::Button, QString::fromUtf8("Cerrar"), false},
        {QAccessible::Button, QString::fromUtf8("Minimizar"), false},
        {QAccessible::Button, QString::fromUtf8("Ampliar"), false},
    };
    for (const Part& part : parts) {
        SCOPED_TRACE(part.name.toStdString());
        QAccessibleInterface* iface = find(part.role, part.name);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(bool(iface->state().focusable), part.focusable);
    }

    // The window is a frame named by its title; each round button is named once, not described
    // again by the same word.
    QAccessibleInterface* frame = of(window);
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), QStringLiteral("Glyphmill"));
    for (const char* name : {"Cerrar", "Minimizar", "Ampliar"}) {
        QAccessibleInterface* button = find(QAccessible::Button, QString::fromUtf8(name));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(QAccessible::Description), QString()) << name;
    }

    // "Nombre del icono" labels the field; the check box is named by its own text and sits in
    // a group named "Archivos de salida", so a screen reader says both.
    const auto labels = of(window->content()->settings()->nameField())->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->text(QAccessible::Name), QString::fromUtf8("Nombre del icono"));
    QAccessibleInterface* keep = of(window->content()->settings()->keepSwitch());
    EXPECT_TRUE(keep->relations(QAccessible::Label).isEmpty());
    ASSERT_NE(keep->parent(), nullptr);
    EXPECT_EQ(keep->parent()->role(), QAccessible::Grouping);
    EXPECT_EQ(keep->parent()->text(QAccessible::Name), QString::fromUtf8("Archivos de salida"));
}

// Empty, a picture taken in, a refusal: the drop area is named by its title and holds the
// status line, named by the status in its spoken form; it has no description, which would read
// the status a second time.
TEST_F(AccessibilityTest, TheDropAreaReadsAsWhatItShows)
{
    QAccessibleInterface* drop = of(window->content()->dropArea());
    struct Case {
        const char* look;
        QString name;
        QString description;
    };
    const std::vector<Case> cases = {
        {"empty", QString::fromUtf8("Suelta aquí un PNG"),
         QString::fromUtf8("Arrastra aquí una imagen PNG de 1024×1024 píxeles.")},
        {"picture", QStringLiteral("logo.png"), QString::fromUtf8("Imagen válida, 1024×1024 píxeles")},
        {"path", QString::fromUtf8("Suelta aquí un PNG"), QString::fromUtf8("La imagen seleccionada no es válida.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        applyLook(state(), c.look);
        settle();
        EXPECT_EQ(drop->role(), QAccessible::Grouping);
        EXPECT_EQ(drop->text(QAccessible::Name), c.name);
        EXPECT_EQ(drop->text(QAccessible::Description), QString());
        EXPECT_EQ(of(window->content()->dropArea()->statusLine())->text(QAccessible::Name), c.description);
        state().setErrorMessage(std::nullopt);
        settle();
    }
}

TEST_F(AccessibilityTest, TheGenerateButtonIsUnavailableWithoutAPictureAndBusyWhileAJobRuns)
{
    QAccessibleInterface* button = of(generate());
    EXPECT_TRUE(button->state().disabled);
    EXPECT_FALSE(button->state().busy);

    applyLook(state(), "picture");
    settle();
    EXPECT_FALSE(button->state().disabled);
    EXPECT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    generate()->setFocus(Qt::TabFocusReason);
    state().setIsGenerating(true);
    state().setStatusMessage(QString::fromUtf8("Generando tamaños e icono ICNS…"));
    settle();
    EXPECT_TRUE(button->state().busy);
    EXPECT_TRUE(button->state().disabled);
    EXPECT_TRUE(button->state().focused) << "the focus stays on it";
    EXPECT_FALSE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

// A status written while a dialog of the window has the keys becomes the description of the
// window's focused control outside the drop area, in its spoken form, so it is read with the
// control when the keys come back, and the control gets its own back when the focus moves on;
// a control inside the area, read with the status line, keeps its own. A status written while
// the window has the keys is told only by its change event, and no description keeps it.
// (Offscreen, Qt delivers no accessibility events, so the descriptions are what is checked;
// what is spoken is the screen reader session's test.)
TEST_F(AccessibilityTest, AStatusWrittenBehindADialogWaitsOnTheFocusedControlOutsideTheDropArea)
{
    struct Case {
        QString status;
        QString spoken;
    };
    const std::vector<Case> cases = {
        {QString::fromUtf8("Imagen válida · 1024×1024 píxeles"),
         QString::fromUtf8("Imagen válida, 1024×1024 píxeles")},
        {QString::fromUtf8("Generando tamaños e icono ICNS…"), QString::fromUtf8("Generando tamaños e icono ICNS…")},
        {QString::fromUtf8("Icono creado correctamente:\nlogo.icns"),
         QString::fromUtf8("Icono creado correctamente:\nlogo.icns")},
    };
    QWidget* pick = window->content()->dropArea()->pickButton();
    QWidget* keep = window->content()->settings()->keepSwitch();
    QWidget dialog;
    for (const bool behindDialog : {false, true}) {
        for (QWidget* focused : {keep, pick}) {
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            focused->setFocus(Qt::TabFocusReason);
            settle();
            if (behindDialog) {
                dialog.show();
                dialog.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            }
            for (const Case& c : cases) {
                SCOPED_TRACE(c.status.toStdString() +
                             (focused == pick ? " on the pick button" : " on the check box") +
                             (behindDialog ? " behind a dialog" : ""));
                state().setStatusMessage(c.status);
                settle();
                EXPECT_EQ(of(focused)->text(QAccessible::Description),
                          behindDialog && focused == keep ? c.spoken : QString());
            }
            dialog.hide();
        }
    }
    EXPECT_EQ(of(keep)->text(QAccessible::Description), QString()) << "given back when the focus moved on";
}

TEST_F(AccessibilityTest, TheNameFieldsPlaceholderIsItsDescriptionOnlyWhileItIsEmpty)
{
    // The name and the placeholder are both "AppIcon" at first. With the field filled, the
    // description stays empty, so the same word is not read twice.
    QAccessibleInterface* field = of(window->content()->settings()->nameField());
    EXPECT_EQ(field->text(QAccessible::Value), QStringLiteral("AppIcon"));
    EXPECT_EQ(field->text(QAccessible::Description), QString());
    state().setOutputName(QString());
    settle();
    EXPECT_EQ(field->text(QAccessible::Description), QStringLiteral("AppIcon"));
    // A name that differs from the placeholder: the description must go because the field has
    // text, not because the two happen to be equal as they were at the start.
    state().setOutputName(QStringLiteral("logo"));
    settle();
    EXPECT_EQ(field->text(QAccessible::Description), QString());
}

}  // namespace
}  // namespace glyphmill::testing
