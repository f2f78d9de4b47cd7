// Every unit test runs inside one QApplication on Qt's offscreen platform.
#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

int main(int argc, char** argv)
{
    // A 1024 × 768 primary screen, so that tests know the screen the engine scales by.
    std::string platform = std::string("offscreen:configfile=") + QELM_TEST_SUPPORT_DIR + "/screens.json";
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
