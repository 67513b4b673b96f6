#include <QApplication>

#include <gtest/gtest.h>

// GoogleTest entry for widget tests: one QApplication for the whole program, offscreen unless
// told otherwise (test discovery runs the program without the test's environment).
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
