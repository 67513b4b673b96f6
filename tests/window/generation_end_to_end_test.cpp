/*
 * Drives a window's actions against the real icon engine while dialogs, sound and desktop services
 * stay faked, and checks both the window state and the files written. A picture is loaded through
 * the actions, a destination is queued in the fake dialog and generation starts as a job, after
 * which events are processed until the state stops generating. One test follows a success down to
 * the packed icon and its iconset folder. The other makes the engine fail and follows the error
 * into the state.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/icon_generator.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/window/action_test_support.hpp"

namespace glyphmill::window::actions {

using desktop::FilePath;
using state::WindowState;
namespace {

namespace fs = std::filesystem;

// The real engine with the two tools of this build.
ContentActions::GenerateFunction generateWithBuiltTools()
{
    const engine::Toolset tools{GLYPHMILL_TEST_RESIZER, GLYPHMILL_TEST_PACKER};
    return [tools](const FilePath& from, const FilePath& outputDirectory, const std::string& outputName,
                   bool keepIconset, const engine::DrawnPictures& drawn) {
        return engine::IconGenerator::generate(from, outputDirectory, outputName, keepIconset,
                                               engine::OutputFormats{}, tools, drawn);
    };
}

struct RealWindow : test::WindowFixture {
    // The base is complete by now, so its state and fake services can be reused. Only the generate
    // function changes, and the inherited gated generator is left unused.
    RealWindow() { actions = ContentActions(state, desktop.services(), generateWithBuiltTools()); }

    bool generateInto(const FilePath& destination)
    {
        desktop.destinationDialog->answers = {destination};
        actions.generateIcon();
        // The state is already generating when generateIcon returns, so this wait cannot end
        // before the job does.
        return testing::processEventsUntil([&] { return !state->isGenerating(); });
    }
};

TEST(GenerationEndToEnd, FromTheDroppedPictureToTheProducedIcon)
{
    RealWindow window;
    const FilePath destination = window.folder / "Mis iconos";
    fs::create_directory(destination);

    window.actions.loadImage(window.validPicture("Logo.png"));
    ASSERT_EQ(window.state->outputName(), QStringLiteral("Logo"));
    ASSERT_TRUE(window.generateInto(destination));

    EXPECT_FALSE(window.state->errorMessage()) << window.state->errorMessage().value_or("").toStdString();
    EXPECT_EQ(window.state->generatedICNSURL(), std::optional(destination / "Logo.icns"));
    EXPECT_EQ(window.state->statusMessage(), QString::fromUtf8("Icono creado correctamente:\nLogo.icns"));
    EXPECT_EQ(window.desktop.sound->played, std::vector<std::string>{"Glass"});
    EXPECT_EQ(testing::leadingBytes(destination / "Logo.icns", 4), "icns");
    // The iconset option is never set here, so this relies on it being on in a new window.
    EXPECT_TRUE(fs::exists(destination / "Logo.iconset" / "icon_512x512@2x.png"));
}

TEST(GenerationEndToEnd, AnEngineFailureReachesTheAlert)
{
    RealWindow window;
    // A plain file in the folder's place makes the engine fail whatever permissions the test runs
    // with.
    const FilePath notAFolder = window.folder / "archivo";
    std::ofstream(notAFolder) << "a file where the folder should be";

    window.actions.loadImage(window.validPicture("Logo.png"));
    ASSERT_TRUE(window.generateInto(notAFolder));

    EXPECT_EQ(window.state->statusMessage(), QStringLiteral("No se pudo generar el icono."));
    ASSERT_TRUE(window.state->errorMessage());
    EXPECT_FALSE(window.state->errorMessage()->isEmpty());
    EXPECT_FALSE(window.state->generatedICNSURL());
    EXPECT_TRUE(window.desktop.sound->played.empty());
}

}  // namespace
}  // namespace glyphmill::window::actions
