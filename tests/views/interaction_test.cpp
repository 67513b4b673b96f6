// What the window's controls do: drags and drops, buttons, the two bound controls, the error
// alert, keyboard focus and accessible names.
#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <set>
#include <string>

#include "platform/desktop/desktop_services.hpp"
#include "tests/views/view_fixtures.hpp"
#include "tests/window/content_view_fixture.hpp"
#include "window/views/action_bar_view.hpp"
#include "window/views/drop_area_view.hpp"
#include "window/views/error_alert.hpp"
#include "window/views/settings_view.hpp"

namespace glyphmill::testing {
namespace {

using window::views::AlertDialog;

// What a label shows: its text, with the markup taken away when the label reads it as markup.
QString shownText(const QLabel& label)
{
    // An AutoText label counts as markup only when Qt itself would guess so. The text "<b>dos</b>"
    // therefore comes back as "dos" from a rich or auto label and unchanged from a plain one.
    const bool markup = label.textFormat() == Qt::RichText ||
                        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (!markup)
        return label.text();
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

// Builds the payload of a drag. A kind other than "file", "web" or "text", such as "nothing",
// leaves it empty. "text" carries the same local path as "file" but as plain text with no URL, so
// a path alone can be shown not to count as a file. The caller must keep the result alive as long
// as the events, which hold only a pointer to it.
std::unique_ptr<QMimeData> mimeWith(const std::string& kind)
{
    auto mime = std::make_unique<QMimeData>();
    if (kind == "file")
        mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/pictures/logo.png"))});
    else if (kind == "web")
        mime->setUrls({QUrl(QStringLiteral("https://example.org/logo.png"))});
    else if (kind == "text")
        mime->setText(QStringLiteral("/pictures/logo.png"));
    return mime;
}

// A drop area over a fresh state, with the real file-URL test and a drop that answers `result`.
struct DropFixture {
    // Declared before the view because members are initialised in order and the view's constructor
    // takes this pointer.
    std::shared_ptr<window::state::WindowState> state = window::state::WindowState::create();
    int drops = 0;
    bool result = true;
    // The drop handler captures `this` and reads `result` when the drop arrives, so a test may set
    // the answer after construction, but a fixture must stay where it was built. Picking a picture
    // has an empty handler, so the pick button is not for use here.
    window::views::DropAreaView view{
        state, window::views::DropAreaHandlers{
                   .selectImage = {},
                   .offersFileURL = [](const QMimeData& m) { return desktop::offersFileURL(m); },
                   .drop =
                       [this](const QMimeData&) {
                           ++drops;
                           return result;
                       },
               }};
};

// sendEvent delivers the event before it returns, so the accepted flag already holds the view's
// answer. Only a copy is offered, which keeps the choice of action out of tests that ask about the
// payload.
bool sendDragEnter(QWidget& target, const QMimeData& mime)
{
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    return enter.isAccepted();
}

// Sends the drop alone, with no enter before it. A test about the end of a hover has to call
// sendDragEnter first.
bool sendDrop(QWidget& target, const QMimeData& mime)
{
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    return drop.isAccepted();
}

// `offered` goes to mimeWith and is also the suffix of the test's name, so each value has to be
// unique and made of characters GoogleTest allows in names.
struct DragCase {
    std::string offered;
    bool accepted;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DragCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const DragCase& c, std::ostream* out)
{
    *out << c.offered << (c.accepted ? ", accepted" : ", refused");
}

class DragTest : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragTest, OnlyFileURLsHighlightThePanel)
{
    DropFixture fixture;
    const auto mime = mimeWith(GetParam().offered);
    // One flag drives three checks: the answer to the source, the shared state and the drawn
    // border must agree. For "web" that means refused, not targeted and a border of 1.
    EXPECT_EQ(sendDragEnter(fixture.view, *mime), GetParam().accepted);
    EXPECT_EQ(fixture.state->isDropTargeted(), GetParam().accepted);
    EXPECT_EQ(fixture.view.borderWidth(), GetParam().accepted ? 2 : 1);

    // The leave is sent after a refused enter too, where the state simply has to stay untargeted.
    QDragLeaveEvent leave;
    QApplication::sendEvent(&fixture.view, &leave);
    EXPECT_FALSE(fixture.state->isDropTargeted());
    EXPECT_EQ(fixture.drops, 0);
}

INSTANTIATE_TEST_SUITE_P(Offers, DragTest,
                         ::testing::Values(DragCase{"file", true}, DragCase{"web", false}, DragCase{"text", false},
                                           DragCase{"nothing", false}),
                         [](const auto& info) { return info.param.offered; });

TEST(DropTest, DropEndsTheHoverAndReportsTheActionsAnswer)
{
    for (const bool answer : {true, false}) {
        // A new fixture for each answer, so the count of drops starts at 0 and no hover is left
        // over from the round before.
        DropFixture fixture;
        fixture.result = answer;
        const auto mime = mimeWith("file");
        // Without an accepted enter there would be no hover to end, and the last check of the loop
        // would pass without proving anything.
        ASSERT_TRUE(sendDragEnter(fixture.view, *mime));
        // With the answer false the event must come back ignored, although the handler ran once
        // and the hover ended just the same.
        EXPECT_EQ(sendDrop(fixture.view, *mime), answer);
        EXPECT_EQ(fixture.drops, 1);
        EXPECT_FALSE(fixture.state->isDropTargeted());
    }
}

TEST(DropTest, AProposedMoveIsTakenAsACopySoTheSourceKeepsItsFile)
{
    DropFixture fixture;
    const auto mime = mimeWith("file");
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    // Both actions are on offer and Shift is held, which makes Qt propose a move. The assertion
    // after it secures that premise: had a copy been proposed, the later checks would pass even if
    // the view merely took the proposal.
    QDragEnterEvent enter(QPoint(20, 20), offered, mime.get(), Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(enter.proposedAction(), Qt::MoveAction);
    QApplication::sendEvent(&fixture.view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);

    // The drop is an event of its own and again proposes a move, so the choice of a copy made on
    // entering does not carry over and must be made a second time.
    QDropEvent drop(QPointF(20, 20), offered, mime.get(), Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(&fixture.view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(fixture.drops, 1);

    // Here a copy is not among the possible actions, so the view cannot change the proposal and
    // has to refuse. The payload is still a file, which leaves the action as the sole ground for
    // refusing.
    QDragEnterEvent moveOnly(QPoint(20, 20), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&fixture.view, &moveOnly);
    EXPECT_FALSE(moveOnly.isAccepted()) << "a drag that can only move the file is not taken";
    EXPECT_FALSE(fixture.state->isDropTargeted());
}

TEST(ButtonsTest, PickStaysActiveWhileGeneratingAndAsksForAPicture)
{
    ShownContent content;
    applyLook(content.state(), "busy");
    content.settle();
    QTest::mouseClick(content.view->dropArea()->pickButton(), Qt::LeftButton);
    // The count comes from the fake picture dialog, so a click swallowed by a disabled button
    // would leave it at 0.
    EXPECT_EQ(content.fakes.pictureDialog->calls, 1);
}

TEST(ButtonsTest, GenerateAsksForADestinationOnlyWhenEnabled)
{
    ShownContent content;
    auto* generate = content.view->actionBar()->generateButton();
    // A new window has no picture yet, so this click must not get as far as the destination
    // dialog.
    QTest::mouseClick(generate, Qt::LeftButton);
    EXPECT_EQ(content.fakes.destinationDialog->calls, 0) << "disabled without a picture";

    applyLook(content.state(), "picture");
    content.settle();
    QTest::mouseClick(generate, Qt::LeftButton);
    // Exactly 1 also shows that the earlier click was not kept and acted on once the button became
    // enabled.
    EXPECT_EQ(content.fakes.destinationDialog->calls, 1);
    // Cancelling the destination leaves the bar as it was.
    EXPECT_TRUE(generate->isAvailable());
    EXPECT_FALSE(content.state().isGenerating());
}

TEST(ButtonsTest, RevealShowsTheProducedFileAndChangesNothing)
{
    ShownContent content;
    applyLook(content.state(), "done");
    content.settle();
    // Taken before the click, because the check is that revealing leaves the text alone, whatever
    // it says.
    const QString statusBefore = content.state().statusMessage();
    QTest::mouseClick(content.view->actionBar()->revealButton(), Qt::LeftButton);
    // An assertion and not an expectation, since front() on an empty list is undefined behaviour.
    ASSERT_EQ(content.fakes.revealer->revealed.size(), 1u);
    EXPECT_EQ(content.fakes.revealer->revealed.front(), std::filesystem::path("/icons/logo.icns"));
    EXPECT_EQ(content.state().statusMessage(), statusBefore);
    EXPECT_TRUE(content.state().generatedICNSURL().has_value());
}

TEST(SettingsBindingTest, NameFieldWritesAndFollowsOutputName)
{
    ShownContent content;
    QLineEdit* field = content.view->settings()->nameField();
    EXPECT_EQ(field->text(), QStringLiteral("AppIcon")) << "the initial name is text, not the placeholder";

    // Key events take the route of real typing. Calling setText would not do: QLineEdit then emits
    // textChanged but not textEdited. With the whole text selected, one Backspace empties the
    // field.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(content.state().outputName(), QString()) << "clearing leaves the name empty";
    EXPECT_EQ(field->placeholderText(), QStringLiteral("AppIcon")) << "shown while the field is empty";
    QTest::keyClicks(field, QStringLiteral("mi/icono:2"));
    EXPECT_EQ(content.state().outputName(), QStringLiteral("mi/icono:2")) << "any text is taken as typed";

    // The other direction of the binding. The field is read straight after the state changes, with
    // no settling between, so it has to be updated during the call.
    content.state().setOutputName(QStringLiteral("logo"));
    EXPECT_EQ(field->text(), QStringLiteral("logo"));
}

TEST(SettingsBindingTest, KeepSwitchWritesAndFollowsKeepIconset)
{
    ShownContent content;
    QCheckBox* keep = content.view->settings()->keepSwitch();
    EXPECT_TRUE(keep->isChecked());
    // A check box reacts only over its indicator and label, while mouseClick aims at the middle of
    // the widget by default. If the widget is wider than its label, that point may be blank, so
    // the click goes 6 pixels from the left edge, at half height.
    QTest::mouseClick(keep, Qt::LeftButton, {}, QPoint(6, keep->height() / 2));
    EXPECT_FALSE(content.state().keepIconset());
    QTest::mouseClick(keep, Qt::LeftButton, {}, QPoint(6, keep->height() / 2));
    EXPECT_TRUE(content.state().keepIconset());
    // As with the name field, the switch must follow the state at once, before any settling.
    content.state().setKeepIconset(false);
    EXPECT_FALSE(keep->isChecked());
}

class AlertTest : public ::testing::Test {
protected:
    ShownContent content;
    // The ErrorAlert itself exists as long as the view does, but its dialog() is null while there
    // is no error, so tests assert on that pointer before using it.
    window::views::ErrorAlert& alert() { return *content.view->alert(); }
};

// The alert reads like a finished dialog: the application's name in its title bar, its heading
// in bold once, one default "Aceptar", and a measure that keeps each sentence whole while a long
// path breaks at its separators instead of widening the box.
TEST_F(AlertTest, ReadsLikeAFinishedDialog)
{
    struct Case {
        const char* situation;
        QString message;
        bool whole;  // every line of the message stays whole; otherwise a path has to wrap
    };
    const std::vector<Case> cases = {
        {"size", QString::fromUtf8("La imagen mide 512×512 píxeles.\n\nDebe medir exactamente 1024×1024 píxeles."),
         true},
        {"short", QString::fromUtf8("El archivo seleccionado no es una imagen PNG válida."), true},
        {"long path",
         QString::fromUtf8("Ha fallado el comando /home/ana/Documentos/Proyectos/iconos/una-carpeta-de-nombre-largo/"
                           "otra-carpeta-mas/glyphmill/libexec/glyphmill/iconutil."),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        content.state().setErrorMessage(c.message);
        content.settle();
        // Fetched again in each round, because clearing the error at the end of the last one makes
        // dialog() null and a new dialog is opened for the next message.
        AlertDialog* box = alert().dialog();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Glyphmill"));
        EXPECT_EQ(box->headingLabel()->text(), QStringLiteral("<b>No se pudo generar el icono</b>"));
        // Finds push buttons at any depth below the dialog, so an extra one added anywhere, for
        // instance a button for details, would break the count.
        const auto buttons = box->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons.front()->text(), QStringLiteral("Aceptar"));
        EXPECT_TRUE(buttons.front()->isDefault());
        EXPECT_TRUE(buttons.front()->hasFocus()) << "the keys start on Aceptar";
        // Told to a screen reader as an alert named by its title bar, as a message box is.
        QAccessibleInterface* told = QAccessible::queryAccessibleInterface(box);
        // The interface belongs to Qt's accessibility cache and must not be deleted here.
        ASSERT_NE(told, nullptr);
        EXPECT_EQ(told->role(), QAccessible::AlertMessage);
        EXPECT_EQ(told->text(QAccessible::Name), QStringLiteral("Glyphmill"));

        const QLabel* message = box->messageLabel();
        EXPECT_EQ(message->text(), c.message);
        EXPECT_TRUE(message->isVisible());
        // The limits are counted in average character widths so that they grow with the font. The
        // fixed 200 pixels leave room for what the box holds around the message.
        const int averageChar = message->fontMetrics().averageCharWidth();
        EXPECT_GE(message->width(), AlertDialog::narrowestMessage * averageChar) << "not a narrow box";
        EXPECT_LE(box->width(), AlertDialog::widestMessage * averageChar + 200)
            << "a long path wraps instead of widening the box";
        EXPECT_GE(message->y(), box->headingLabel()->geometry().bottom()) << "the message below the heading";
        // Wrapped text needs more height the narrower it gets, so the box is measured against what
        // its layout asks for at the width it really has.
        EXPECT_GE(box->height(), box->layout()->totalHeightForWidth(box->width())) << "nothing cut off below";
        EXPECT_LE(message->minimumSizeHint().width(), message->width()) << "nothing overflows its line";
        // Against the height the message takes with every line whole.
        const int unwrapped = message->heightForWidth(4000);
        if (c.whole)
            EXPECT_EQ(message->heightForWidth(message->width()), unwrapped) << "each sentence on a line of its own";
        else
            EXPECT_GT(message->heightForWidth(message->width()), unwrapped) << "the path wraps";
        // Closes the dialog between cases. Setting the next message directly would update the open
        // one, and the default button, focus and first measure of a new dialog would not be tested
        // again.
        content.state().setErrorMessage(std::nullopt);
        content.settle();
    }
}

TEST_F(AlertTest, ShowsTheErrorAndAceptarClearsOnlyIt)
{
    EXPECT_EQ(alert().dialog(), nullptr) << "no alert in a new window";
    applyLook(content.state(), "failed");
    content.settle();
    AlertDialog* box = alert().dialog();
    ASSERT_NE(box, nullptr);
    const auto buttons = box->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    ASSERT_EQ(buttons->buttons().size(), 1);
    QAbstractButton* aceptar = buttons->buttons().front();
    EXPECT_EQ(aceptar->text(), QStringLiteral("Aceptar"));
    // A button with the reject role makes the button box emit rejected, the signal that usually
    // leads to the same QDialog::reject that Escape calls.
    EXPECT_EQ(buttons->buttonRole(aceptar), QDialogButtonBox::RejectRole);

    // Both are read after the failure and before the click, so the comparison covers only what
    // dismissing the alert does.
    const QString status = content.state().statusMessage();
    const QString name = content.state().outputName();
    QTest::mouseClick(aceptar, Qt::LeftButton);
    // From here on the dialog may be gone, so box, buttons and aceptar are not used again.
    content.settle();
    EXPECT_FALSE(content.state().errorMessage().has_value());
    EXPECT_EQ(alert().dialog(), nullptr);
    EXPECT_EQ(content.state().statusMessage(), status);
    EXPECT_EQ(content.state().outputName(), name);
    EXPECT_TRUE(content.state().selectedURL().has_value());
    EXPECT_TRUE(content.state().keepIconset());
}

// Ctrl+C, wherever the keys are in the alert, copies its heading and its message as written: a
// copied path is the path.
TEST_F(AlertTest, CopyTakesTheHeadingAndTheMessageAsWritten)
{
    // Slashes and hyphens are the places where a long path would be given extra break characters,
    // and the accented letter shows that the text survives beyond ASCII.
    const QString message =
        QString::fromUtf8("No se puede leer /home/ana/mis-proyectos/iconos-de-la-aplicación/logo-final.png");
    content.state().setErrorMessage(message);
    content.settle();
    AlertDialog* box = alert().dialog();
    ASSERT_NE(box, nullptr);
    // The button is a child with key handling of its own, so the shortcut has to work from there
    // as well as on the dialog.
    for (QWidget* target : {static_cast<QWidget*>(box), static_cast<QWidget*>(box->button())}) {
        // Emptied in each round, or the text copied from the dialog would make the round for the
        // button pass too.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
        // The heading label holds bold tags, but the copy must have the bare words, one line break
        // and then the message.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("No se pudo generar el icono\n") + message);
    }
    const QLabel* label = box->messageLabel();
    EXPECT_EQ(label->text(), message) << "nothing added to the path to let it break";
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(AlertTest, EscapeDismissesAndTheNextErrorShowsAgain)
{
    content.state().setErrorMessage(QStringLiteral("primero"));
    content.settle();
    ASSERT_NE(alert().dialog(), nullptr);
    QTest::keyClick(alert().dialog(), Qt::Key_Escape);
    content.settle();
    // Escape has to clear the error in the state, not just hide the dialog, or state and window
    // would disagree.
    EXPECT_FALSE(content.state().errorMessage().has_value());

    content.state().setErrorMessage(QStringLiteral("segundo"));
    content.settle();
    // Asked for anew, since the dialog of the first error may no longer exist. A leftover mark
    // that the alert had been dismissed would show up here as a null or hidden dialog.
    ASSERT_NE(alert().dialog(), nullptr);
    EXPECT_TRUE(alert().dialog()->isVisible());
    EXPECT_EQ(alert().dialog()->message(), QStringLiteral("segundo"));
}

TEST_F(AlertTest, MessageFollowsTheErrorWhileShownAndIsShownVerbatim)
{
    content.state().setErrorMessage(QStringLiteral("uno"));
    content.settle();
    AlertDialog* box = alert().dialog();
    ASSERT_NE(box, nullptr);
    content.state().setErrorMessage(QStringLiteral("<b>dos</b>"));
    content.settle();
    // Compared by address: a second dialog with the right text would still fail.
    EXPECT_EQ(alert().dialog(), box) << "the same alert, updated";
    const auto labels = box->findChildren<QLabel*>();
    // Looks through all labels without assuming which one holds the message. A label that read the
    // text as markup would give "dos" from shownText and not match.
    const bool verbatim = std::any_of(labels.begin(), labels.end(), [](const QLabel* l) {
        // Exactly as written: nothing added, even to let paths break.
        return shownText(*l) == QStringLiteral("<b>dos</b>");
    });
    EXPECT_TRUE(verbatim) << "the message is not read as markup";

    // A longer message while shown: the alert takes its measure again, the sentence whole and
    // nothing cut off below.
    const QString longer = QString::fromUtf8("Debe medir exactamente 1024×1024 píxeles, no 512×512.");
    content.state().setErrorMessage(longer);
    content.settle();
    const QLabel* message = box->messageLabel();
    // The box was last measured for a ten-character message. Had it kept that measure, the longer
    // sentence would wrap and be higher than it is at 4000 pixels.
    EXPECT_EQ(message->heightForWidth(message->width()), message->heightForWidth(4000)) << "the sentence on one line";
    EXPECT_GE(box->height(), box->layout()->totalHeightForWidth(box->width()));

    // An empty string is still an error that is present, unlike nullopt, which closes the alert.
    // That is why box can still be used on the next lines.
    content.state().setErrorMessage(QString());
    content.settle();
    EXPECT_EQ(box->message(), QString()) << "an empty error shows an empty message";
}

TEST_F(AlertTest, ClearingTheErrorElsewhereClosesTheAlert)
{
    content.state().setErrorMessage(QStringLiteral("uno"));
    content.settle();
    ASSERT_NE(alert().dialog(), nullptr);
    // The error is removed through the state, without any input to the dialog, so closing must
    // follow from the state alone.
    content.state().setErrorMessage(std::nullopt);
    content.settle();
    EXPECT_EQ(alert().dialog(), nullptr);
}

TEST(KeyboardTest, TabReachesEveryControlAndEachHasAName)
{
    ShownContent content;
    // This look has the reveal button visible and the generate button enabled at once. The walk
    // below skips hidden and disabled widgets, so another look would miss one of them.
    applyLook(content.state(), "done");
    content.settle();
    const auto* drop = content.view->dropArea();
    const auto* settings = content.view->settings();
    const auto* bar = content.view->actionBar();
    const std::vector<const QWidget*> controls = {drop->pickButton(),  settings->nameField(), settings->keepSwitch(),
                                                  bar->revealButton(), bar->sizesButton(),    bar->generateButton()};
    std::set<const QWidget*> reached;
    const QWidget* w = content.view.get();
    // The focus chain is a ring that also runs through hidden widgets and ones that take no focus.
    // The fixed number of steps bounds the walk, and going round more than once does no harm
    // because the set drops repeats.
    for (int i = 0; i < 200; ++i) {
        w = w->nextInFocusChain();
        // Tab stops only at widgets that meet these conditions, so being in the chain is not
        // enough. The policy is tested as a bit because StrongFocus and others contain TabFocus.
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            reached.insert(w);
    }
    for (const QWidget* control : controls) {
        EXPECT_TRUE(reached.count(control)) << control->metaObject()->className();
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
    }
}

}  // namespace
}  // namespace glyphmill::testing
