/*
 * Builds the main window over temporary folders and test services, and finds its controls by
 * object name. The window is made on the first call of window(), and child(), labelText() and
 * click() go through it too, so any of them fixes the setup.
 */
#include "AppHarness.h"

#include "support/Eicar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace trelin::testing {

std::string eicar() {
    return Eicar;
}

AppHarness::AppHarness() : files(std::make_unique<platform::NativeFileSystem>()) {
    // Three entries and the closing line; tests that count signatures rely on the three.
    writeDatabase("6851CF3C:EICAR-Test-File\r\n1DD02BDB:EICAR-Test-File\r\n"
                  "6C8A4B23:EICAR-Test-File\r\nSelesai:Selesai\r\n");
}

AppHarness::~AppHarness() = default;

void AppHarness::writeDatabase(std::string_view text) {
    programFolder.write("Trelin.db", text);
}

app::Antivirus& AppHarness::window() {
    if (!m_window) {
        std::vector<std::string> dataFolders{programFolder.path()};
        // The program folder stays first, so its database is looked for before those of the added
        // folders.
        dataFolders.insert(dataFolders.end(), moreDataFolders.begin(), moreDataFolders.end());
        m_window = std::make_unique<app::Antivirus>(app::Antivirus::Services{
            *files, platform::systemProcesses(), clock, dialogs, shell, notifier,
            std::move(dataFolders), userDataFolder, quarantineFolder,
            [this] {
                // By default the request to end is only counted, so the test process lives on to
                // check it.
                if (endForReal) {
                    app::endProgramAtOnce();
                }
                ++endProgramCalls;
            },
            recordFolder, [this] { return removableDrives; }});
    }
    return *m_window;
}

app::Antivirus& AppHarness::shownWindow() {
    auto& shown = window();
    shown.show();
    // The first activation runs from the event loop right after the first show.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return shown;
}

QWidget* AppHarness::child(const char* objectName) {
    return window().findChild<QWidget*>(QString::fromLatin1(objectName));
}

QString AppHarness::labelText(const char* objectName) {
    auto* label = qobject_cast<QLabel*>(child(objectName));
    // The placeholder lets a comparison fail readably where a null label would crash.
    return label != nullptr ? label->text() : QStringLiteral("<no label>");
}

void AppHarness::click(const char* objectName) {
    QWidget* button = child(objectName);
    if (button == nullptr) {
        // Records a failure without stopping the calling test.
        ADD_FAILURE() << "no control named " << objectName;
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

} // namespace trelin::testing
