// The GUI tests need one QApplication for the whole run; they run headless.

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
