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

// Each write names its own field first, then the state as a whole.
TEST(WindowState, EveryWriteSignalsItsFieldThenTheState)
{
    struct Case {
        const char* field;
        void (WindowState::*signal)();
        std::function<void(WindowState&)> write;
    };
    const std::vector<Case> cases = {
        {"selectedURL", &WindowState::selectedURLChanged, [](WindowState& s) { s.setSelectedURL("/a/b.png"); }},
        {"previewImage", &WindowState::previewImageChanged, [](WindowState& s) { s.setPreviewImage(somePicture()); }},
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
        std::vector<std::string> heard;
        QObject::connect(state.get(), c.signal, [&] { heard.push_back("field"); });
        QObject::connect(state.get(), &WindowState::changed, [&] { heard.push_back("state"); });
        c.write(*state);
        EXPECT_EQ(heard, (std::vector<std::string>{"field", "state"}));
    }
}

TEST(WindowState, DismissingTheAlertClearsOnlyTheError)
{
    const auto state = WindowState::create();
    state->setSelectedURL("/pictures/Logo.png");
    state->setStatusMessage("status");
    state->setErrorMessage("boom");
    ASSERT_TRUE(state->isAlertPresented());

    state->setAlertPresented(true);
    EXPECT_EQ(state->errorMessage(), QStringLiteral("boom"));

    state->setAlertPresented(false);
    EXPECT_FALSE(state->isAlertPresented());
    EXPECT_FALSE(state->errorMessage());
    EXPECT_EQ(state->selectedURL(), std::optional<FileURL>("/pictures/Logo.png"));
    EXPECT_EQ(state->statusMessage(), QStringLiteral("status"));
}

// The last holder may let go on a worker thread; the object must still die on its own thread.
TEST(WindowState, LastReferenceReleasedOnAnotherThreadDeletesOnTheOwningThread)
{
    auto state = WindowState::create();
    bool destroyed = false;
    std::thread::id destroyedOn;
    QObject::connect(state.get(), &QObject::destroyed, [&] {
        destroyed = true;
        destroyedOn = std::this_thread::get_id();
    });
    std::thread([held = std::move(state)]() mutable { held.reset(); }).join();
    ASSERT_TRUE(testing::processEventsUntil([&] { return destroyed; }));
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
}

struct DerivedCase {
    const char* situation;
    std::function<void(WindowState&)> arrange;
    bool alertShown;
    QString alertMessage;
    bool generateDisabled;
    bool generateBusy;
    std::optional<FileURL> revealTarget;
    bool showsPreview;
    QString titleLine;
    bool highlighted;
};

TEST(DerivedConditions, FollowTheFields)
{
    const QString placeholderTitle = QString::fromUtf8("Suelta aqu\u00ed un PNG");
    const QString unknownError = QStringLiteral("Error desconocido");
    const auto accept = [](WindowState& s) {
        s.setSelectedURL("/pictures/Logo.png");
        s.setPreviewImage(somePicture());
    };
    const std::vector<DerivedCase> cases = {
        {"fresh window", [](WindowState&) {}, false, unknownError, true, false, std::nullopt, false, placeholderTitle,
         false},
        {"picture accepted", accept, false, unknownError, false, false, std::nullopt, true, "Logo.png", false},
        {"generating",
         [&](WindowState& s) {
             accept(s);
             s.setIsGenerating(true);
         },
         false, unknownError, true, true, std::nullopt, true, "Logo.png", false},
        // isGenerating is not consulted without a picture, and the busy form follows it alone.
        {"generating after a refusal", [](WindowState& s) { s.setIsGenerating(true); }, false, unknownError, true, true,
         std::nullopt, false, placeholderTitle, false},
        {"icon produced",
         [&](WindowState& s) {
             accept(s);
             s.setGeneratedICNSURL("/out/Logo.icns");
         },
         false, unknownError, false, false, FileURL("/out/Logo.icns"), true, "Logo.png", false},
        {"error waiting", [](WindowState& s) { s.setErrorMessage("Algo ha fallado."); }, true, "Algo ha fallado.", true,
         false, std::nullopt, false, placeholderTitle, false},
        {"drag hovering", [](WindowState& s) { s.setIsDropTargeted(true); }, false, unknownError, true, false,
         std::nullopt, false, placeholderTitle, true},
        {"non-ASCII file name",
         [](WindowState& s) { s.setSelectedURL(std::filesystem::path(u8"/fotos/Cami\u00f3n \u00b7 1.png")); }, false,
         unknownError, false, false, std::nullopt, false, QString::fromUtf8("Cami\u00f3n \u00b7 1.png"), false},
    };
    for (const DerivedCase& c : cases) {
        SCOPED_TRACE(c.situation);
        const auto state = WindowState::create();
        c.arrange(*state);
        EXPECT_EQ(derived::alertShown(*state), c.alertShown);
        EXPECT_EQ(derived::alertMessage(*state), c.alertMessage);
        EXPECT_EQ(derived::generateDisabled(*state), c.generateDisabled);
        EXPECT_EQ(derived::generateBusy(*state), c.generateBusy);
        EXPECT_EQ(derived::revealTarget(*state), c.revealTarget);
        EXPECT_EQ(derived::showsPreview(*state), c.showsPreview);
        EXPECT_EQ(derived::titleLine(*state), c.titleLine);
        EXPECT_EQ(derived::dropHighlighted(*state), c.highlighted);
    }
}

}  // namespace
}  // namespace glyphmill::window::state
