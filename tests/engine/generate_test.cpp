#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "engine/icon_generator.hpp"
#include "platform/files/file_error.hpp"
#include "platform/image/pixels_only_copy.hpp"
#include "platform/image/png_reader.hpp"

#include "platform/files/run_folder.hpp"
#include "platform/files/temporary_names.hpp"
#include "tests/engine/fake_tools.hpp"
#include "tests/support/environment_variable.hpp"
#include "tests/support/fault_plan.hpp"
#include "tests/support/file_contents.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::engine {
namespace {

namespace fs = std::filesystem;
using Settings = std::map<std::string, std::string>;
using testing::Arguments;

const std::vector<std::pair<std::string, std::string>> kRows = {
    {"icon_16x16.png", "16"},        {"icon_16x16@2x.png", "32"},    {"icon_32x32.png", "32"},
    {"icon_32x32@2x.png", "64"},     {"icon_128x128.png", "128"},    {"icon_128x128@2x.png", "256"},
    {"icon_256x256.png", "256"},     {"icon_256x256@2x.png", "512"}, {"icon_512x512.png", "512"},
    {"icon_512x512@2x.png", "1024"},
};

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> rowNames()
{
    std::set<std::string> names;
    for (const auto& [name, pixels] : kRows)
        names.insert(name);
    return names;
}

// Each test runs with TMPDIR pointing at a fresh empty folder, so whatever a generation leaves
// in its temporary directory shows up there.
class Generate : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(source.parent_path());
        fs::create_directories(destination);
        fs::create_directories(temporary);
        fs::create_directories(calls);
        fs::create_directories(tools);
        fs::create_directories(pids);
        testing::writePng(source, 1024, 1024);
        tmpdir.emplace("TMPDIR", temporary.string());
    }

    // Both fakes record into the same folder, so the calls are numbered across the two.
    Toolset fakeTools(Settings resizer = {}, Settings packer = {})
    {
        for (Settings* settings : {&resizer, &packer}) {
            settings->emplace("record", calls.string());
            settings->emplace("pids", pids.string());
            settings->emplace("outputs", "1");
        }
        return {testing::installFakeTool(tools, "sips", resizer),
                testing::installFakeTool(tools, "iconutil", packer)};
    }

    // The generation's error, which the test expects to be of type E.
    template <typename E>
    std::optional<E> failureOf(const std::string& name, bool keep, const Toolset& set)
    {
        try {
            IconGenerator::generate(source, destination, name, keep, set);
            ADD_FAILURE() << "the generation succeeded";
        } catch (const E& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "unexpected error: " << other.what();
        }
        return std::nullopt;
    }

    void putOlderIcns(const std::string& content = "older icon")
    {
        std::ofstream(destination / "logo.icns", std::ios::binary) << content;
    }

    testing::TempFolder root;
    std::optional<testing::ScopedEnvironmentVariable> tmpdir;
    const fs::path source = root.path() / "pict\u00FAres \"q\" 'x'" / "logo \u00F1.png";
    const fs::path destination = root.path() / "dest with spaces \u00E9";
    const fs::path temporary = root.path() / "tmp";
    const fs::path calls = root.path() / "calls";
    const fs::path tools = root.path() / "tools";
    const fs::path pids = root.path() / "pids";
    const fs::path sentinels = root.path();
};

TEST_F(Generate, RunsTheTenResizesThenThePackingAndKeepsTheIconset)
{
    const Toolset set = fakeTools();
    const auto result = IconGenerator::generate(source, destination, "logo", true, set);

    EXPECT_EQ(result.icnsURL, destination / "logo.icns");
    EXPECT_EQ(result.iconsetURL, destination / "logo.iconset");
    EXPECT_EQ(testing::fileContent(result.icnsURL), "made by " + set.packer.string() + "\n");
    EXPECT_EQ(namesIn(destination / "logo.iconset"), rowNames());
    EXPECT_EQ(namesIn(destination), (std::set<std::string>{"logo.icns", "logo.iconset"}));
    EXPECT_TRUE(fs::is_empty(temporary)) << "the work folder is left behind";
    EXPECT_THAT(testing::childrenLeft(pids), ::testing::IsEmpty());

    const std::vector<Arguments> recorded = testing::recordedCalls(calls);
    ASSERT_EQ(recorded.size(), 11u);
    // The work folder has a fresh name of its own in TMPDIR.
    const fs::path workIconsetPath = fs::path(recorded[0].back()).parent_path();
    const std::string workIconset = workIconsetPath.string();
    EXPECT_EQ(workIconsetPath.filename(), "logo.iconset");
    EXPECT_EQ(workIconsetPath.parent_path().parent_path(), temporary);
    EXPECT_TRUE(files::isFreshName(workIconsetPath.parent_path().filename().string(), "Glyphmill-")) << workIconset;

    // The resizes may run in any order at once; the packing needs all ten, so it comes last.
    // Each reads the private copy of the source in the work folder, not the source itself.
    const std::string sourceCopy = fs::path(workIconset).parent_path().string() + "/source.png";
    std::multiset<Arguments> expectedResizes;
    for (const auto& [filename, pixels] : kRows)
        expectedResizes.insert(
            {set.resizer.string(), "-z", pixels, pixels, sourceCopy, "--out", workIconset + "/" + filename});
    EXPECT_EQ(std::multiset<Arguments>(recorded.begin(), recorded.begin() + 10), expectedResizes);
    // The packer makes the icon under its own name in a hidden staging folder beside the target.
    ASSERT_EQ(recorded[10].size(), 6u);
    EXPECT_EQ(Arguments(recorded[10].begin(), recorded[10].begin() + 5),
              (Arguments{set.packer.string(), "-c", "icns", workIconset, "-o"}));
    const fs::path staged = recorded[10][5];
    EXPECT_EQ(staged.filename(), "logo.icns");
    EXPECT_EQ(staged.parent_path().parent_path(), destination);
    EXPECT_TRUE(files::isFreshName(staged.parent_path().filename().string(), files::kHiddenPrefix)) << staged;
}

// The resizes' outputs are work files, left unflushed by the tool; whatever is kept of them is
// flushed by the copy or the packing that keeps it, so the packer is told nothing of the kind.
TEST_F(Generate, OnlyTheResizesAreToldTheirOutputsAreWorkFiles)
{
    const fs::path environments = root.path() / "environments";
    fs::create_directories(environments);
    const testing::ScopedEnvironmentVariable inherited("GLYPHMILL_UNFLUSHED_OUTPUT", "");
    const Toolset set = fakeTools({{"environment", environments.string()}}, {{"environment", environments.string()}});
    IconGenerator::generate(source, destination, "logo", true, set);

    const auto variablesOf = [&](const std::string& output) {
        std::multiset<std::string> variables;
        std::ifstream in(environments / output);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("GLYPHMILL_UNFLUSHED_OUTPUT="))
                variables.insert(line);
        return variables;
    };
    for (const auto& [filename, pixels] : kRows)
        EXPECT_EQ(variablesOf(filename), std::multiset<std::string>{"GLYPHMILL_UNFLUSHED_OUTPUT=1"}) << filename;
    ASSERT_TRUE(fs::exists(environments / "logo.icns"));
    EXPECT_EQ(variablesOf("logo.icns"), std::multiset<std::string>{"GLYPHMILL_UNFLUSHED_OUTPUT="});
}

TEST_F(Generate, UsesAFreshWorkFolderEachTime)
{
    const Toolset set = fakeTools();
    IconGenerator::generate(source, destination, "logo", false, set);
    IconGenerator::generate(source, destination, "logo", false, set);

    const std::vector<Arguments> recorded = testing::recordedCalls(calls);
    ASSERT_EQ(recorded.size(), 22u);
    EXPECT_NE(recorded[0].back(), recorded[11].back());
    EXPECT_TRUE(fs::is_empty(temporary));
}

TEST_F(Generate, WithoutKeepingLeavesAnExistingIconsetAlone)
{
    fs::create_directory(destination / "logo.iconset");
    std::ofstream(destination / "logo.iconset" / "mine.txt") << "keep me";

    const auto result = IconGenerator::generate(source, destination, "logo", false, fakeTools());

    EXPECT_EQ(result.iconsetURL, std::nullopt);
    EXPECT_EQ(namesIn(destination / "logo.iconset"), (std::set<std::string>{"mine.txt"}));
    EXPECT_EQ(namesIn(destination), (std::set<std::string>{"logo.icns", "logo.iconset"}));
    EXPECT_TRUE(fs::is_empty(temporary));
}

TEST_F(Generate, WithoutKeepingCreatesNoIconset)
{
    IconGenerator::generate(source, destination, "logo", false, fakeTools());
    EXPECT_EQ(namesIn(destination), (std::set<std::string>{"logo.icns"}));
}

TEST_F(Generate, ReplacesAnOlderIcnsAndAnyItemUnderTheIconsetName)
{
    struct Older {
        const char* what;
        void (*make)(const fs::path& at);
    };
    const Older olderItems[] = {
        {"folder",
         [](const fs::path& at) {
             fs::create_directories(at / "deeper");
             std::ofstream(at / "stray.png") << "old";
             std::ofstream(at / "icon_16x16.png") << "old";
         }},
        {"dangling link", [](const fs::path& at) { fs::create_symlink("nowhere", at); }},
    };
    const Toolset set = fakeTools();
    for (const Older& older : olderItems) {
        SCOPED_TRACE(older.what);
        putOlderIcns();
        fs::remove_all(destination / "logo.iconset");
        older.make(destination / "logo.iconset");

        IconGenerator::generate(source, destination, "logo", true, set);

        EXPECT_EQ(testing::fileContent(destination / "logo.icns"), "made by " + set.packer.string() + "\n");
        ASSERT_TRUE(fs::is_directory(fs::symlink_status(destination / "logo.iconset")));
        EXPECT_EQ(namesIn(destination / "logo.iconset"), rowNames());
        EXPECT_EQ(testing::fileContent(destination / "logo.iconset" / "icon_16x16.png"),
                  "made by " + set.resizer.string() + "\n");
        EXPECT_EQ(namesIn(destination), (std::set<std::string>{"logo.icns", "logo.iconset"}));
        EXPECT_TRUE(fs::is_empty(temporary));
    }
}

// A user's folder under the icon's name, or a file under the kept folder's, is refused with the
// reason, and nothing of it (nor of the other output) is removed.
TEST_F(Generate, RefusesToReplaceAnItemOfAnotherKind)
{
    struct Case {
        const char* what;
        void (*make)(const fs::path& destination);
        const char* refused;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder named like the icon",
         [](const fs::path& d) {
             fs::create_directories(d / "logo.icns" / "sub");
             std::ofstream(d / "logo.icns" / "notes.txt") << "x";
         },
         "logo.icns", "es una carpeta"},
        {"a file named like the kept folder",
         [](const fs::path& d) {
             std::ofstream(d / "logo.icns") << "older icon";
             std::ofstream(d / "logo.iconset") << "my notes";
         },
         "logo.iconset", "no es una carpeta"},
    };
    const Toolset set = fakeTools();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(destination);
        fs::create_directory(destination);
        c.make(destination);
        std::set<std::string> was;
        for (const auto& entry : fs::recursive_directory_iterator(destination))
            was.insert(entry.path().string() +
                       (entry.is_regular_file() ? "=" + testing::fileContent(entry.path()) : ""));

        const auto error = failureOf<files::FileError>("logo", true, set);

        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(localizedDescription(*error), "No se ha podido reemplazar \u00AB" +
                                                    (destination / c.refused).string() + "\u00BB: " + c.reason + ".");
        std::set<std::string> now;
        for (const auto& entry : fs::recursive_directory_iterator(destination))
            now.insert(entry.path().string() +
                       (entry.is_regular_file() ? "=" + testing::fileContent(entry.path()) : ""));
        EXPECT_EQ(now, was);
        EXPECT_TRUE(fs::is_empty(temporary));
    }
}

// New items take the destination's group where the folder passes its group on (setgid), the
// kept folder's files too, though they are copies of files made in the temporary folder;
// a replaced icon keeps the older one's permissions.
TEST_F(Generate, NewItemsTakeTheFoldersGroupAndReplacedOnesTheirMode)
{
    gid_t group = 0;
    if (::geteuid() == 0) {
        group = ::getegid() + 4242;  // any group will do for the superuser
    } else {
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(
            static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
        const auto other = std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
        if (other == groups.end())
            GTEST_SKIP() << "needs a second group of this user, or the superuser";
        group = *other;
    }
    ASSERT_EQ(::chown(destination.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod(destination.c_str(), 02775), 0);
    putOlderIcns();
    ASSERT_EQ(::chmod((destination / "logo.icns").c_str(), 0600), 0);

    IconGenerator::generate(source, destination, "logo", true, fakeTools());

    std::vector<fs::path> made{destination / "logo.icns", destination / "logo.iconset"};
    for (const auto& entry : fs::directory_iterator(destination / "logo.iconset"))
        made.push_back(entry.path());
    ASSERT_EQ(made.size(), 12u);
    for (const fs::path& item : made) {
        struct stat info {};
        ASSERT_EQ(::stat(item.c_str(), &info), 0);
        EXPECT_EQ(info.st_gid, group) << item;
    }
    struct stat icon {};
    ASSERT_EQ(::stat((destination / "logo.icns").c_str(), &icon), 0);
    EXPECT_EQ(icon.st_mode & 07777, 0600u);
}

// The destination is renamed away while the packer runs: the run says so, replaces nothing, and
// removes its staging folder from where the folder went.
TEST_F(Generate, ADestinationMovedAwayIsToldAndLeftClean)
{
    putOlderIcns();
    const fs::path started = root.path() / "packer started";
    const fs::path go = root.path() / "go on";
    const Toolset set = fakeTools({}, {{"started", started.string()}, {"wait_for", go.string()}});
    const fs::path moved = root.path() / "moved";
    std::thread mover([&] {
        if (testing::waitForFile(started)) {
            fs::rename(destination, moved);
            std::ofstream(go) << "";
        }
    });
    const auto error = failureOf<files::FileError>("logo", true, set);
    mover.join();

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(localizedDescription(*error), "La carpeta \u00AB" + destination.string() +
                                                "\u00BB se ha movido o eliminado mientras se trabajaba en ella.");
    EXPECT_EQ(namesIn(moved), (std::set<std::string>{"logo.icns"}));
    EXPECT_EQ(testing::fileContent(moved / "logo.icns"), "older icon");
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_TRUE(fs::is_empty(temporary));
}

TEST_F(Generate, NamesTheOutputAfterTheSanitisedName)
{
    const Toolset set = fakeTools();
    const std::pair<std::string, std::string> names[] = {{" a/b:c ", "a-b-c"}, {"  \n", "AppIcon"}, {" ? ", "-"}};
    for (const auto& [typed, base] : names) {
        SCOPED_TRACE(typed);
        const auto result = IconGenerator::generate(source, destination, typed, true, set);
        EXPECT_EQ(result.icnsURL, destination / (base + ".icns"));
        EXPECT_EQ(result.iconsetURL, destination / (base + ".iconset"));
        EXPECT_TRUE(fs::is_regular_file(result.icnsURL));
        EXPECT_TRUE(fs::is_directory(*result.iconsetURL));
    }
}

// A failing call at any of the eleven positions ends the generation with that call's text,
// and the older icon survives, whether or not the tool left something at the output path. When
// resizes run at once, the row after the failing one fails too and ends first, and still the
// earlier row's failure is the one told, as one after another would tell it.
struct FailureCase {
    int position;  // 1 to 10 a resize row, 11 the packing
    std::size_t concurrentResizes;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << "call " << c.position << ", " << c.concurrentResizes << " at once";
}

class FailingCall : public Generate, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailingCall, TellsThatCallsErrorAndLosesNothing)
{
    const auto [position, concurrentResizes] = GetParam();
    Settings resizer;
    Settings packer;
    const auto plantFailure = [](Settings& settings, const std::string& prefix, const std::string& text) {
        settings[prefix + "status"] = "1";
        settings[prefix + "stderr_hex"] = testing::hex(text);
        settings[prefix + "partial"] = "1";
    };
    std::string expectedText = "no se pudo\n";
    if (position <= 10) {
        const std::string row = kRows[position - 1].first;
        expectedText = "fila " + row + "\n";
        plantFailure(resizer, row + ":", expectedText);
        if (position < 10 && concurrentResizes > 1) {
            const std::string next = kRows[position].first;
            const std::string nextFinished = (sentinels / "next finished").string();
            plantFailure(resizer, next + ":", "fila " + next + "\n");
            resizer[next + ":finished"] = nextFinished;
            resizer[row + ":wait_for"] = nextFinished;
        }
    } else {
        plantFailure(packer, "", expectedText);
    }
    Toolset set = fakeTools(resizer, packer);
    set.concurrentResizes = concurrentResizes;
    putOlderIcns();

    const auto error = failureOf<IconGeneratorError>("logo", true, set);

    ASSERT_TRUE(error.has_value());
    // Told by the programs' own paths, whatever stands in for them.
    const std::string expectedTool = position <= 10 ? "/usr/bin/sips" : "/usr/bin/iconutil";
    EXPECT_EQ(*error, IconGeneratorError::commandFailed(expectedTool, expectedText));
    const std::vector<Arguments> recorded = testing::recordedCalls(calls);
    if (concurrentResizes == 1) {
        EXPECT_EQ(recorded.size(), static_cast<std::size_t>(position)) << "a call after the failure ran";
    }
    if (position <= 10) {
        for (const Arguments& call : recorded)
            EXPECT_NE(call[0], set.packer.string()) << "packed after a failed resize";
    }
    EXPECT_EQ(testing::fileContent(destination / "logo.icns"), "older icon");
    EXPECT_EQ(namesIn(destination), (std::set<std::string>{"logo.icns"}));
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_THAT(testing::childrenLeft(pids), ::testing::IsEmpty());
}

std::vector<FailureCase> everyPositionBothWays()
{
    std::vector<FailureCase> cases;
    for (std::size_t concurrentResizes : {1u, 10u})
        for (int position = 1; position <= 11; ++position)
            cases.push_back({position, concurrentResizes});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EachPosition, FailingCall, ::testing::ValuesIn(everyPositionBothWays()),
                         [](const auto& info) {
                             return "call" + std::to_string(info.param.position) + "_" +
                                    std::to_string(info.param.concurrentResizes) + "AtOnce";
                         });

// Two at a time: the first row fails once the second has started, and the second would run
// until it gives up. It is ended instead, and the third never starts.
TEST_F(Generate, AfterAFailureStartsNoFurtherResizeAndEndsTheLaterOnes)
{
    const std::string first = kRows[0].first;
    const std::string second = kRows[1].first;
    const fs::path secondStarted = sentinels / "second started";
    const fs::path secondFinished = sentinels / "second finished";
    Toolset set = fakeTools({{first + ":wait_for", secondStarted.string()},
                             {first + ":status", "1"},
                             {first + ":stderr_hex", testing::hex("primera")},
                             {second + ":started", secondStarted.string()},
                             {second + ":wait_for", (sentinels / "never").string()},
                             {second + ":finished", secondFinished.string()}});
    set.concurrentResizes = 2;
    putOlderIcns();

    const auto error = failureOf<IconGeneratorError>("logo", true, set);

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, IconGeneratorError::commandFailed("/usr/bin/sips", "primera"));
    EXPECT_EQ(testing::recordedCalls(calls).size(), 2u);
    EXPECT_FALSE(fs::exists(secondFinished)) << "the later resize was waited out, not ended";
    EXPECT_THAT(testing::childrenLeft(pids), ::testing::IsEmpty());
    EXPECT_TRUE(fs::is_empty(temporary));
    EXPECT_EQ(testing::fileContent(destination / "logo.icns"), "older icon");
}

#if defined(__linux__)
// Bound to one processor, the resizes run one after another: a failure at the third row is the
// last call made.
TEST_F(Generate, OnOneProcessorRunsTheResizesOneAfterAnother)
{
    const Toolset set = fakeTools({{kRows[2].first + ":status", "1"}});
    std::optional<IconGeneratorError> error;
    {
        const testing::BoundToOneProcessor one;
        ASSERT_TRUE(one.bound());
        error = failureOf<IconGeneratorError>("logo", true, set);
    }

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(testing::recordedCalls(calls).size(), 3u);
}
#endif

TEST_F(Generate, FailedPackingWithoutOlderIconLeavesNoPartialFile)
{
    const Toolset set = fakeTools({}, {{"status", "4"}, {"partial", "1"}});
    const auto error = failureOf<IconGeneratorError>("logo", true, set);

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, IconGeneratorError::commandFailed("/usr/bin/iconutil", ""));
    EXPECT_TRUE(fs::is_empty(destination));
    EXPECT_TRUE(fs::is_empty(temporary));
}

TEST_F(Generate, PackingThatWritesNothingIsOutputNotCreated)
{
    putOlderIcns();
    const Toolset set = fakeTools({}, {{"outputs", "0"}});

    const auto error = failureOf<IconGeneratorError>("logo", true, set);

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, IconGeneratorError::outputNotCreated());
    EXPECT_EQ(testing::fileContent(destination / "logo.icns"), "older icon");
    EXPECT_EQ(namesIn(destination), (std::set<std::string>{"logo.icns"}));
    EXPECT_TRUE(fs::is_empty(temporary));
}

// A run that fails replaces nothing: the icon is committed only together with the folder.
TEST_F(Generate, FailedIconsetCopyKeepsBothOlderOutputs)
{
    fs::create_directory(destination / "logo.iconset");
    std::ofstream(destination / "logo.iconset" / "mine.png") << "older";
    putOlderIcns();
    // A resize leaves a dangling link among the ten files, which the copy cannot follow.
    const Toolset set = fakeTools({{kRows[0].first + ":dangle", "1"}});

    const auto error = failureOf<files::FileError>("logo", true, set);

    ASSERT_TRUE(error.has_value());
    // The error names the folder the user asked for, not the hidden names of the replacement.
    EXPECT_EQ(error->path(), destination / "logo.iconset");
    EXPECT_EQ(testing::fileContent(destination / "logo.icns"), "older icon");
    EXPECT_EQ(namesIn(destination / "logo.iconset"), (std::set<std::string>{"mine.png"}));
    EXPECT_EQ(namesIn(destination), (std::set<std::string>{"logo.icns", "logo.iconset"}));
    EXPECT_TRUE(fs::is_empty(temporary));
}

// The kept folder is copied while the packer runs; when both fail, the packer's failure is the
// one told, and neither older output is replaced.
TEST_F(Generate, FailedPackingOutranksAFailedIconsetCopy)
{
    struct Case {
        const char* what;
        Settings packer;
        IconGeneratorError (*expected)(const Toolset& set);
    };
    const Case cases[] = {
        {"packer fails",
         {{"status", "1"}, {"stderr_hex", testing::hex("no se pudo")}},
         [](const Toolset&) { return IconGeneratorError::commandFailed("/usr/bin/iconutil", "no se pudo"); }},
        {"packer writes nothing",
         {{"outputs", "0"}},
         [](const Toolset&) { return IconGeneratorError::outputNotCreated(); }},
    };
    fs::create_directory(destination / "logo.iconset");
    std::ofstream(destination / "logo.iconset" / "mine.png") << "older";
    putOlderIcns();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tools);
        fs::create_directory(tools);
        const Toolset set = fakeTools({{kRows[0].first + ":dangle", "1"}}, c.packer);

        const auto error = failureOf<IconGeneratorError>("logo", true, set);

        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, c.expected(set));
        EXPECT_EQ(testing::fileContent(destination / "logo.icns"), "older icon");
        EXPECT_EQ(namesIn(destination / "logo.iconset"), (std::set<std::string>{"mine.png"}));
        EXPECT_EQ(namesIn(destination), (std::set<std::string>{"logo.icns", "logo.iconset"}));
        EXPECT_TRUE(fs::is_empty(temporary));
    }
}

// The disk fills while the kept folder is copied beside the target, where there is no room left.
TEST_F(Generate, FullDiskWhileKeepingTheIconsetSaysSoAndReplacesNothing)
{
    fs::create_directory(destination / "logo.iconset");
    std::ofstream(destination / "logo.iconset" / "mine.png") << "older";
    putOlderIcns();
    const Toolset set = fakeTools();

    std::optional<files::FileError> error;
    {
        testing::FaultPlan diskFull(files::Step::write, ENOSPC, "icon_128x128.png");
        error = failureOf<files::FileError>("logo", true, set);
    }

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(localizedDescription(*error), "No queda espacio en el disco para guardar \u00AB" +
                                                (destination / "logo.iconset").string() + "\u00BB.");
    EXPECT_EQ(testing::fileContent(destination / "logo.icns"), "older icon");
    EXPECT_EQ(namesIn(destination / "logo.iconset"), (std::set<std::string>{"mine.png"}));
    EXPECT_EQ(namesIn(destination), (std::set<std::string>{"logo.icns", "logo.iconset"}));
    EXPECT_TRUE(fs::is_empty(temporary));
}

// A tool that could not write its file is told as the file layer tells it, against the user's
// own item, never the hidden one the tool was given; and the older outputs stay.
TEST_F(Generate, ToolsFileFailureIsToldAgainstTheUsersItem)
{
    struct Case {
        const char* what;
        Settings resizer;
        Settings packer;
        std::string told;
    };
    const auto full = [](const fs::path& item) {
        return "No queda espacio en el disco para guardar \u00AB" + item.string() + "\u00BB.";
    };
    const Case cases[] = {
        {"full destination", {}, {{"file_error", "write 28"}}, full(destination / "logo.icns")},
        {"destination gone",
         {},
         {{"file_error", "write 2"}},
         "No se ha podido guardar \u00AB" + (destination / "logo.icns").string() +
             "\u00BB: no existe el archivo o la carpeta."},
        {"read-only destination",
         {},
         {{"file_error", "write 30"}},
         "No se ha podido guardar \u00AB" + (destination / "logo.icns").string() +
             "\u00BB: el sistema de archivos es de solo lectura."},
        {"full temporary folder",
         {{kRows[5].first + ":file_error", "write 28"}},
         {},
         "No queda espacio en el disco de la carpeta temporal \u00AB" + temporary.string() +
             "\u00BB para crear \u00AB" + (destination / "logo.icns").string() + "\u00BB."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tools);
        fs::create_directory(tools);
        putOlderIcns();
        const auto error = failureOf<files::FileError>("logo", false, fakeTools(c.resizer, c.packer));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(localizedDescription(*error), c.told);
        EXPECT_EQ(testing::fileContent(destination / "logo.icns"), "older icon");
        EXPECT_EQ(namesIn(destination), (std::set<std::string>{"logo.icns"}));
        EXPECT_TRUE(fs::is_empty(temporary));
    }
}

// The icon and the kept folder are written side by side; when room runs short the message names
// the item that does not fit, as if the icon had been written first and the folder after it.
TEST_F(Generate, FullDiskWhileWritingSideBySideNamesWhatDoesNotFitAlone)
{
    struct Case {
        const char* what;
        bool iconFitsAlone;
        fs::path told;
    };
    const Case cases[] = {
        {"the icon fits alone", true, destination / "logo.iconset"},
        {"not even the icon fits", false, destination / "logo.icns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(calls);
        fs::create_directory(calls);
        fs::remove_all(tools);
        fs::create_directory(tools);
        fs::remove(sentinels / "packed once");
        putOlderIcns();
        Settings packer = {{"file_error", "write 28"}};
        if (c.iconFitsAlone)
            packer.emplace("fail_once", (sentinels / "packed once").string());
        const Toolset set = fakeTools({}, packer);
        std::optional<files::FileError> error;
        {
            // Where the icon fits alone, the folder does not fit after it.
            testing::FaultPlan diskFull(files::Step::write, ENOSPC, c.iconFitsAlone ? "icon_" : "no such file");
            error = failureOf<files::FileError>("logo", true, set);
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(localizedDescription(*error),
                  "No queda espacio en el disco para guardar \u00AB" + c.told.string() + "\u00BB.");
        std::size_t packings = 0;
        for (const Arguments& call : testing::recordedCalls(calls))
            packings += call[0] == set.packer.string();
        EXPECT_EQ(packings, 2u) << "packed again on its own";
        EXPECT_EQ(testing::fileContent(destination / "logo.icns"), "older icon");
        EXPECT_EQ(namesIn(destination), (std::set<std::string>{"logo.icns"}));
        EXPECT_TRUE(fs::is_empty(temporary));
    }
}

// Leftovers of killed runs go once their maker is gone; what a live run holds, and what is not
// named like ours, stays.
TEST_F(Generate, RemovesOnlyProvablyStaleLeftovers)
{
    const fs::path deadStaging = files::createRunFolder(destination, files::kHiddenPrefix).path;
    fs::create_directories(deadStaging / "logo.iconset");
    std::ofstream(deadStaging / "logo.icns") << "half";
    const fs::path deadWork = files::createRunFolder(temporary, "Glyphmill-").path;
    fs::create_directories(deadWork / "logo.iconset");
    const files::ClaimedItem liveStaging = files::createRunFolder(destination, files::kHiddenPrefix);
    const files::ClaimedItem liveWork = files::createRunFolder(temporary, "Glyphmill-");
    const std::string notOurs[] = {".glyphmill-older-" + files::randomUuidString(), ".glyphmill-AbC123"};
    for (const std::string& name : notOurs)
        std::ofstream(destination / name) << "kept";
    std::ofstream(temporary / "Glyphmill-notes") << "kept";

    IconGenerator::generate(source, destination, "logo", false, fakeTools());

    EXPECT_EQ(namesIn(destination),
              (std::set<std::string>{"logo.icns", liveStaging.path.filename().string(), notOurs[0], notOurs[1]}));
    EXPECT_EQ(namesIn(temporary), (std::set<std::string>{liveWork.path.filename().string(), "Glyphmill-notes"}));
}

// Four generations of one name into one folder at once, as two windows can start them, where
// the file system can swap items and where it cannot: each succeeds with a complete icon, the
// icon and the kept folder left are the same run's, and nothing of theirs is left behind.
TEST_F(Generate, RacingRunsOfOneNameEachSucceed)
{
    // Each run's tools live apart, so what they make tells the runs apart.
    std::vector<Toolset> sets;
    for (int i = 0; i < 4; ++i) {
        const fs::path folder = tools / std::to_string(i);
        fs::create_directories(folder);
        sets.push_back({testing::installFakeTool(folder, "sips", {{"outputs", "1"}}),
                        testing::installFakeTool(folder, "iconutil", {{"outputs", "1"}})});
    }
    putOlderIcns();
    for (const bool swaps : {true, false}) {
        std::optional<testing::FaultPlan> noSwaps;
        if (!swaps)
            noSwaps.emplace(files::Step::swap, EINVAL);
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(std::to_string(round) + (swaps ? "" : ", without swaps"));
            std::vector<std::string> failures(sets.size());
            std::vector<std::thread> runs;
            for (std::size_t i = 0; i < sets.size(); ++i)
                runs.emplace_back([&, i] {
                    try {
                        IconGenerator::generate(source, destination, "logo", true, sets[i]);
                    } catch (const std::exception& error) {
                        failures[i] = localizedDescription(error);
                    }
                });
            for (std::thread& run : runs)
                run.join();
            for (const std::string& failure : failures)
                EXPECT_EQ(failure, "");
            const std::string icon = testing::fileContent(destination / "logo.icns");
            const auto maker = std::find_if(sets.begin(), sets.end(), [&](const Toolset& set) {
                return icon == "made by " + set.packer.string() + "\n";
            });
            ASSERT_NE(maker, sets.end()) << icon;
            EXPECT_EQ(testing::fileContent(destination / "logo.iconset" / "icon_16x16.png"),
                      "made by " + maker->resizer.string() + "\n");
            EXPECT_EQ(namesIn(destination / "logo.iconset"), rowNames());
            EXPECT_EQ(namesIn(destination), (std::set<std::string>{"logo.icns", "logo.iconset"}));
            EXPECT_TRUE(fs::is_empty(temporary));
        }
    }
}

TEST_F(Generate, SourceRefusedByItsHeaderRunsNoTool)
{
    const std::pair<const char*, std::function<void()>> sources[] = {
        {"wrong size", [&] { testing::writePng(source, 512, 1024); }},
        {"not a PNG", [&] { std::ofstream(source, std::ios::binary) << "GIF89a and then some"; }},
    };
    const Toolset set = fakeTools();
    putOlderIcns();
    for (const auto& [what, make] : sources) {
        SCOPED_TRACE(what);
        make();
        EXPECT_TRUE(failureOf<IconGeneratorError>("logo", true, set).has_value());
        EXPECT_TRUE(testing::recordedCalls(calls).empty());
        EXPECT_TRUE(fs::is_empty(temporary));
        EXPECT_EQ(namesIn(destination), (std::set<std::string>{"logo.icns"}));
    }
}

// A side drawn by hand is written into the work iconset in place of its resizes, cut down to its
// pixels like every entry; the tools are run as ever for everything else.
TEST_F(Generate, ADrawnSideIsPlacedInsteadOfResizedAndTheOtherCallsAreUnchanged)
{
    const fs::path drawn = testing::writePng(root.path() / "drawn 32.png", 32, 32, {2, 8, false, true});
    const Toolset set = fakeTools();
    // 20 pixels is no side of the .icns: that file is not even looked at.
    const auto result = IconGenerator::generate(source, destination, "logo", true, OutputFormats{}, set,
                                                {{32, drawn}, {20, root.path() / "missing.png"}});
    ASSERT_TRUE(result.iconsetURL);

    const std::vector<Arguments> recorded = testing::recordedCalls(calls);
    ASSERT_EQ(recorded.size(), 9u);
    const std::string workIconset = fs::path(recorded.back()[3]).string();
    const std::string sourceCopy = fs::path(workIconset).parent_path().string() + "/source.png";
    std::multiset<Arguments> expectedResizes;
    for (const auto& [filename, pixels] : kRows)
        if (pixels != "32")
            expectedResizes.insert(
                {set.resizer.string(), "-z", pixels, pixels, sourceCopy, "--out", workIconset + "/" + filename});
    EXPECT_EQ(std::multiset<Arguments>(recorded.begin(), recorded.begin() + 8), expectedResizes);
    EXPECT_EQ(Arguments(recorded[8].begin(), recorded[8].begin() + 5),
              (Arguments{set.packer.string(), "-c", "icns", workIconset, "-o"}));

    const std::vector<std::uint8_t> pixelsOnly = image::pixelsOnlyCopy(testing::readFile(drawn), drawn);
    for (const char* entry : {"icon_16x16@2x.png", "icon_32x32.png"}) {
        EXPECT_EQ(testing::readFile(*result.iconsetURL / entry), pixelsOnly) << entry;
        const image::Picture placed = image::decodePng(*result.iconsetURL / entry);
        EXPECT_EQ(placed, image::decodePng(drawn)) << entry;
    }
    EXPECT_EQ(namesIn(*result.iconsetURL), rowNames());
}

// A drawing refused is told before any tool runs, and nothing is made or replaced.
TEST_F(Generate, ARefusedDrawingRunsNoToolAndReplacesNothing)
{
    const fs::path wrongSize = testing::writePng(root.path() / "wrong.png", 32, 30);
    const fs::path damaged = root.path() / "damaged.png";
    testing::writeFile(damaged, testing::withDamagedImageData(testing::makePng({}, 16, 16)));
    const struct {
        std::uint32_t side;
        fs::path file;
        IconGeneratorError error;
    } cases[] = {
        {32, wrongSize, IconGeneratorError::drawingWrongSize("wrong.png", 32, 32, 30)},
        {16, damaged, IconGeneratorError::drawingInvalid("damaged.png", 16)},
        {16, root.path() / "missing.png", IconGeneratorError::drawingInvalid("missing.png", 16)},
    };
    const Toolset set = fakeTools();
    putOlderIcns();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.errorDescription());
        try {
            IconGenerator::generate(source, destination, "logo", true, OutputFormats{}, set, {{c.side, c.file}});
            ADD_FAILURE() << "the generation succeeded";
        } catch (const IconGeneratorError& error) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_TRUE(testing::recordedCalls(calls).empty());
        EXPECT_TRUE(fs::is_empty(temporary));
        EXPECT_EQ(namesIn(destination), (std::set<std::string>{"logo.icns"}));
        EXPECT_EQ(testing::fileContent(destination / "logo.icns"), "older icon");
    }
}

// A damaged body shows only when the whole picture is decoded, which runs beside the resizes;
// its refusal outranks theirs, and nothing is packed or left behind.
TEST_F(Generate, SourceDamagedAfterItsHeaderIsRefusedWhateverTheResizesDo)
{
    fs::resize_file(source, 100);
    putOlderIcns();
    for (std::size_t concurrentResizes : {1u, 10u}) {
        SCOPED_TRACE(concurrentResizes);
        fs::remove_all(calls);
        fs::create_directory(calls);
        Toolset set = fakeTools({{"status", "1"}, {"stderr_hex", testing::hex("ilegible")}});
        set.concurrentResizes = concurrentResizes;

        const auto error = failureOf<IconGeneratorError>("logo", true, set);

        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, IconGeneratorError::invalidImage());
        for (const Arguments& call : testing::recordedCalls(calls))
            EXPECT_NE(call[0], set.packer.string());
        if (concurrentResizes == 1) {
            EXPECT_TRUE(testing::recordedCalls(calls).empty()) << "one after another, the check comes first";
        }
        EXPECT_TRUE(fs::is_empty(temporary));
        EXPECT_THAT(testing::childrenLeft(pids), ::testing::IsEmpty());
        EXPECT_EQ(namesIn(destination), (std::set<std::string>{"logo.icns"}));
        fs::remove_all(tools);
        fs::create_directory(tools);
    }
}

TEST_F(Generate, DamagedSourceIsToldBeforeAWorkFolderThatCannotBeMade)
{
    fs::resize_file(source, 100);
    std::ofstream(root.path() / "not a folder") << "x";
    ::setenv("TMPDIR", (root.path() / "not a folder").c_str(), 1);

    const auto error = failureOf<IconGeneratorError>("logo", true, fakeTools());

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, IconGeneratorError::invalidImage());
}

// Told against the temporary folder itself, the one the user can mend, never the work folder's
// hidden name; and no tool runs.
TEST_F(Generate, WorkFolderThatCannotBeMadeIsToldAgainstTheTemporaryFolderAndRunsNoTool)
{
    std::ofstream(root.path() / "not a folder") << "x";
    const struct {
        fs::path temporaryFolder;
        int reason;
        const char* text;
    } cases[] = {
        {root.path() / "missing", ENOENT, "no existe el archivo o la carpeta"},
        {root.path() / "not a folder", ENOTDIR, "una parte de la ruta no es una carpeta"},
    };
    const Toolset set = fakeTools();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.temporaryFolder.string());
        ::setenv("TMPDIR", c.temporaryFolder.c_str(), 1);

        const auto error = failureOf<files::FileError>("logo", true, set);

        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->path(), c.temporaryFolder);
        EXPECT_EQ(error->code().value(), c.reason);
        EXPECT_EQ(localizedDescription(*error),
                  "No se ha podido crear la carpeta \u00AB" + c.temporaryFolder.string() + "\u00BB: " + c.text + ".");
        EXPECT_TRUE(testing::recordedCalls(calls).empty());
    }
}

// The work folder always holds <name>.iconset, so 247 bytes is the longest name, kept or not.
TEST_F(Generate, NameTooLongForTheWorkFolderIsToldAsALength)
{
    const Toolset set = fakeTools();
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        const auto result = IconGenerator::generate(source, destination, std::string(247, 'n'), keep, set);
        EXPECT_TRUE(fs::is_regular_file(result.icnsURL));

        const std::size_t before = testing::recordedCalls(calls).size();
        const auto error = failureOf<files::FileError>(std::string(248, 'n'), keep, set);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(localizedDescription(*error),
                  "El nombre es demasiado largo: ocupa 248 bytes y puede ocupar como m\u00E1ximo 247.");
        EXPECT_EQ(testing::recordedCalls(calls).size(), before);
        EXPECT_TRUE(fs::is_empty(temporary));
    }
}

// A destination where nothing can be staged is told against the icon, once the resizes are
// done, and a failing resize still outranks it.
TEST_F(Generate, MissingDestinationIsToldAfterTheResizesAndNothingIsPacked)
{
    struct Case {
        const char* what;
        Settings resizer;
        bool resizeFails;
    };
    const Case cases[] = {
        {"resizes succeed", {}, false},
        {"a resize fails too",
         {{kRows[3].first + ":status", "1"}, {kRows[3].first + ":stderr_hex", testing::hex("fila")}},
         true},
    };
    const fs::path missing = root.path() / "gone";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(calls);
        fs::create_directory(calls);
        fs::remove_all(tools);
        fs::create_directory(tools);
        const Toolset set = fakeTools(c.resizer);
        try {
            IconGenerator::generate(source, missing, "logo", true, set);
            ADD_FAILURE() << "the generation succeeded";
        } catch (const IconGeneratorError& error) {
            EXPECT_TRUE(c.resizeFails);
            EXPECT_EQ(error, IconGeneratorError::commandFailed("/usr/bin/sips", "fila"));
        } catch (const files::FileError& error) {
            EXPECT_FALSE(c.resizeFails);
            EXPECT_EQ(error.path(), missing / "logo.icns");
            EXPECT_EQ(error.code().value(), ENOENT);
        }
        const std::vector<Arguments> recorded = testing::recordedCalls(calls);
        if (!c.resizeFails) {
            EXPECT_EQ(recorded.size(), 10u) << "a resize was skipped or the packer ran";
        }
        for (const Arguments& call : recorded)
            EXPECT_NE(call[0], set.packer.string());
        EXPECT_FALSE(fs::exists(missing));
        EXPECT_TRUE(fs::is_empty(temporary));
    }
}

TEST_F(Generate, OlderIconThatCannotBeMovedStaysAndNothingIsPacked)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop the superuser";
    putOlderIcns();
    fs::permissions(destination, fs::perms::owner_read | fs::perms::owner_exec);
    const auto error = failureOf<files::FileError>("logo", true, fakeTools());
    fs::permissions(destination, fs::perms::owner_all);

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path(), destination / "logo.icns");
    EXPECT_EQ(testing::recordedCalls(calls).size(), 10u);
    EXPECT_EQ(testing::fileContent(destination / "logo.icns"), "older icon");
    EXPECT_TRUE(fs::is_empty(temporary));
}

}  // namespace
}  // namespace glyphmill::engine
