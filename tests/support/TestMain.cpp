// Every unit test runs inside one QApplication on Qt's offscreen platform.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "Translation.h"

int main(int argc, char** argv)
{
    // The program's screen layout (by default one 1024 × 768 screen), so that tests know the
    // screens the saver covers and the engine scales by.
    std::string platform = std::string("offscreen:configfile=") + QELM_TEST_SCREENS;
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    // The texts in their own language, Japanese, whatever the machine's locale; a test that
    // is about the English texts sets its own.
    setenv("LC_ALL", "C.UTF-8", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    InstallTranslation();
    return RUN_ALL_TESTS();
}
