// The GUI tests need one QApplication for the whole run; they run headless.

#include "controls/Fonts.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    trelin::controls::loadLayoutFonts();
    return RUN_ALL_TESTS();
}
