// The main of every Qt test executable: one QApplication for the whole run, headless on the
// offscreen platform unless one is chosen from outside, with the layouts' fonts the program
// loads at its own start.

#include "controls/Fonts.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    trelin::controls::loadLayoutFonts();
    return RUN_ALL_TESTS();
}
