#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/png_fixture.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::testing {

// The real program run as a build script runs it (no display, no Qt platform chosen), with an
// empty output folder and a valid picture to make icons from.
class HeadlessProgramTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::filesystem::path out = folder / "out";
    std::filesystem::path logo;

    static void SetUpTestSuite()
    {
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            ::unsetenv(name);
    }

    void SetUp() override
    {
        std::filesystem::create_directory(out);
        logo = writePng(folder / "logo.png", 1024, 1024);
    }

    static ProgramResult glyphmill(const std::vector<std::string>& args)
    {
        return runProgram(GLYPHMILL_PROGRAM, args);
    }
};

}  // namespace glyphmill::testing
