// window_scan: scans a folder through the real main window, as a user pressing Scan would,
// with dialogs that answer at once. Headless on Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
//
//     window_scan PROGRAM_FOLDER FOLDER
//
// PROGRAM_FOLDER holds the Trelin.db to scan with. Prints one line per listed row (virus name,
// path, size and remark, separated by one TAB), then the counters and the outcome, like
// trelin-scan; the time of the scan itself goes to stderr. Exit code 1 when something was
// found, 0 when nothing was, 2 on an error.

#include "app/Antivirus.h"
#include "controls/Fonts.h"
#include "controls/UserDialogs.h"
#include "platform/QuarantineFolder.h"
#include "platform/Shell.h"
#include "platform/System.h"

#include <QApplication>
#include <QFile>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace trelin;

namespace {

// The folder dialog gives the folder to scan; every message box is answered with OK; the
// open-file dialog is cancelled.
class AnsweringDialogs : public controls::UserDialogs {
public:
    explicit AnsweringDialogs(QString folder) : m_folder(std::move(folder)) {}

    std::optional<QString> chooseFolder(QWidget*, const QString&) override { return m_folder; }

    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString&, const QString&,
                                        QMessageBox::StandardButtons buttons) override {
        return buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::Yes;
    }

    std::optional<QString> chooseOpenFile(QWidget*, const QString&, const QString&,
                                          const QString&) override {
        return std::nullopt; // a scan never asks for a file
    }

private:
    QString m_folder;
};

// A benchmark opens no browser and runs no script.
class NoShell : public platform::Shell {
public:
    bool openAddress(const std::string&) override { return false; }
    bool runScript(const std::string&) override { return false; }
};

void printLine(const QByteArray& text) {
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fputc('\n', stdout);
}

void printLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_scan PROGRAM_FOLDER FOLDER\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    controls::loadLayoutFonts();

    AnsweringDialogs dialogs(QFile::decodeName(argv[2]));
    auto& files = platform::systemFileSystem();
    NoShell shell;
    bool ended = false;
    app::Antivirus window({files, platform::systemProcesses(), platform::systemClock(), dialogs,
                           shell, argv[1], platform::quarantineFolder(),
                           [&ended] { ended = true; }});
    window.show();
    // The first activation (the database check) runs from the event loop after the first show.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (ended) {
        std::fprintf(stderr, "window_scan: no readable Trelin.db in %s\n", argv[1]);
        return 2;
    }

    const auto start = std::chrono::steady_clock::now();
    window.scanEngine().cmdScanClick();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    const auto* list = window.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    if (list == nullptr) {
        std::fprintf(stderr, "window_scan: the window has no result list\n");
        return 2;
    }
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const auto* item = list->topLevelItem(row);
        printLine(item->text(0).toLocal8Bit() + '\t' + QFile::encodeName(item->text(1)) + '\t' +
                  item->text(2).toLocal8Bit() + '\t' + item->text(3).toLocal8Bit());
    }
    using engine::Control;
    printLine("File Diperiksa : " + window.caption(Control::lblFileDiperiksa));
    printLine("Total File : " + window.caption(Control::lblTotalFile));
    printLine("Virus Ditemukan : " + window.caption(Control::lblJumlahVirus));
    printLine(window.caption(Control::Label1));
    printLine(window.caption(Control::status));
    std::fflush(stdout);
    std::fprintf(stderr, "window_scan: the scan took %.3f s\n", took.count());
    return list->topLevelItemCount() > 0 ? 1 : 0;
}
