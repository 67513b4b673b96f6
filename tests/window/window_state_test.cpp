/*
 * Checks the window's shared state object and the conditions computed from it, without building a
 * widget. The first tests cover the starting values, the one signal per changing write, and
 * deletion on the owning thread. The last one writes fields on a state and compares the alert
 * text, the generate button's disabled flag and the title line with a table. Every test and every
 * table row creates its own state, so no row depends on what an earlier one wrote.
 */
#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/fakes/fake_desktop.hpp"
#include "window/state/derived.hpp"
#include "window/state/window_state.hpp"

namespace glyphmill::window::state {
namespace {

// Builds a tiny valid picture: 2×2 pixels at four bytes each make the 16 bytes, all 255 for opaque
// white. Each call returns a new object, so two calls never give equal pointers.
PreviewPicture somePicture()
{
    return std::make_shared<const image::Picture>(image::Picture{2, 2, std::vector<std::uint8_t>(16, 255)});
}

TEST(WindowState, StartsAsAFreshWindow)
{
    const auto state = WindowState::create();
    EXPECT_FALSE(state->selectedURL());
    EXPECT_EQ(state->previewImage(), nullptr);
    EXPECT_EQ(state->outputName(), QStringLiteral("AppIcon"));
    EXPECT_TRUE(state->keepIconset());
    EXPECT_FALSE(state->isDropTargeted());
    EXPECT_FALSE(state->isGenerating());
    EXPECT_EQ(state->statusMessage().toUtf8().toStdString(),
              "Arrastra aqu\u00ed una imagen PNG de 1024\u00d71024 p\u00edxeles.");
    EXPECT_FALSE(state->errorMessage());
    EXPECT_FALSE(state->generatedICNSURL());
}

// Each write that changes a field signals that field, once; writing the same value again is silent.
TEST(WindowState, EveryChangingWriteSignalsItsFieldOnce)
{
    // One row pairs a field's signal with a write to that field. The write is run twice on the
    // same state, so it must give the same value both times.
    struct Case {
        const char* field;
        void (WindowState::*signal)();
        std::function<void(WindowState&)> write;
    };
    // Each value has to differ from the starting one, or the first write would be silent:
    // keepIconset starts true, so its row writes false. The previewImage row captures one picture
    // up front, so its second write repeats the same pointer.
    const std::vector<Case> cases = {
        {"selectedURL", &WindowState::selectedURLChanged, [](WindowState& s) { s.setSelectedURL("/a/b.png"); }},
        {"previewImage", &WindowState::previewImageChanged,
         [picture = somePicture()](WindowState& s) { s.setPreviewImage(picture); }},
        {"outputName", &WindowState::outputNameChanged, [](WindowState& s) { s.setOutputName("Logo"); }},
        {"keepIconset", &WindowState::keepIconsetChanged, [](WindowState& s) { s.setKeepIconset(false); }},
        {"isDropTargeted", &WindowState::isDropTargetedChanged, [](WindowState& s) { s.setIsDropTargeted(true); }},
        {"isGenerating", &WindowState::isGeneratingChanged, [](WindowState& s) { s.setIsGenerating(true); }},
        {"statusMessage", &WindowState::statusMessageChanged, [](WindowState& s) { s.setStatusMessage("x"); }},
        {"errorMessage", &WindowState::errorMessageChanged, [](WindowState& s) { s.setErrorMessage("e"); }},
        {"generatedICNSURL", &WindowState::generatedICNSURLChanged,
         [](WindowState& s) { s.setGeneratedICNSURL("/a/AppIcon.icns"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        const auto state = WindowState::create();
        int heard = 0;
        // A connection to a plain lambda calls it directly within the write, so the count can be
        // checked straight away without running events.
        QObject::connect(state.get(), c.signal, [&] { ++heard; });
        c.write(*state);
        EXPECT_EQ(heard, 1);
        c.write(*state);
        EXPECT_EQ(heard, 1);
    }
}

// The last holder may let go on a worker thread; the object must still die on its own thread.
TEST(WindowState, LastReferenceReleasedOnAnotherThreadDeletesOnTheOwningThread)
{
    // Not const, so that the only reference can be moved into the thread below.
    auto state = WindowState::create();
    bool destroyed = false;
    std::thread::id destroyedOn;
    // The lambda runs directly on whichever thread destroys the object, which is what makes the
    // recorded id meaningful.
    QObject::connect(state.get(), &QObject::destroyed, [&] {
        destroyed = true;
        destroyedOn = std::this_thread::get_id();
    });
    // The move leaves this test holding nothing, so the reset on the worker releases the last
    // reference. Joining first ensures the release has happened before the wait begins.
    std::thread([held = std::move(state)]() mutable { held.reset(); }).join();
    // The deletion is handed back to this thread, so it can complete only while this thread
    // processes events.
    ASSERT_TRUE(testing::processEventsUntil([&] { return destroyed; }));
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
}

// One situation: arrange writes to a fresh state, and the last three members are what the derived
// functions must then return.
struct DerivedCase {
    const char* situation;
    std::function<void(WindowState&)> arrange;
    QString alertMessage;
    bool generateDisabled;
    QString titleLine;
};

TEST(DerivedConditions, FollowTheFields)
{
    const QString placeholderTitle = QString::fromUtf8("Suelta aqu\u00ed un PNG");
    // What alertMessage falls back to when the state holds no error at all.
    const QString unknownError = QStringLiteral("Error desconocido");
    // The two writes that matter here from accepting a picture; the rows that need one build on
    // it.
    const auto accept = [](WindowState& s) {
        s.setSelectedURL("/pictures/Logo.png");
        s.setPreviewImage(somePicture());
    };
    // The last row sets a file but no preview and still expects the button enabled: the selected
    // file counts, not the preview.
    const std::vector<DerivedCase> cases = {
        {"fresh window", [](WindowState&) {}, unknownError, true, placeholderTitle},
        {"picture accepted", accept, unknownError, false, "Logo.png"},
        {"generating",
         [&](WindowState& s) {
             // The file alone would enable the button; the running job is what disables it again.
             accept(s);
             s.setIsGenerating(true);
         },
         unknownError, true, "Logo.png"},
        // isGenerating is not consulted without a picture.
        {"generating after a refusal", [](WindowState& s) { s.setIsGenerating(true); }, unknownError, true,
         placeholderTitle},
        {"icon produced",
         [&](WindowState& s) {
             // A finished icon changes none of the three results, so the same picture can be
             // generated again.
             accept(s);
             s.setGeneratedICNSURL("/out/Logo.icns");
         },
         unknownError, false, "Logo.png"},
        {"error waiting", [](WindowState& s) { s.setErrorMessage("Algo ha fallado."); }, "Algo ha fallado.", true,
         placeholderTitle},
        // Present but empty is not absent: the alert then shows an empty message.
        {"empty error", [](WindowState& s) { s.setErrorMessage(QString()); }, QString(), true, placeholderTitle},
        {"non-ASCII file name",
         [](WindowState& s) { s.setSelectedURL(std::filesystem::path(u8"/fotos/Cami\u00f3n \u00b7 1.png")); },
         unknownError, false, QString::fromUtf8("Cami\u00f3n \u00b7 1.png")},
    };
    for (const DerivedCase& c : cases) {
        SCOPED_TRACE(c.situation);
        const auto state = WindowState::create();
        c.arrange(*state);
        EXPECT_EQ(derived::alertMessage(*state), c.alertMessage);
        EXPECT_EQ(derived::generateDisabled(*state), c.generateDisabled);
        EXPECT_EQ(derived::titleLine(*state), c.titleLine);
    }
}

}  // namespace
}  // namespace glyphmill::window::state
