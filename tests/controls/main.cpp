#include <QApplication>
#include <gtest/gtest.h>

// The widgets need one QApplication for the whole run; tests run headless unless a platform
// is chosen from outside.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
