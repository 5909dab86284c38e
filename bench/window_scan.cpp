// window_scan: scans a folder through the real main window, as a user pressing Scan would,
// with dialogs that answer at once. Headless on Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
//
//     window_scan PROGRAM_FOLDER FOLDER
//
// PROGRAM_FOLDER holds the signature database to scan with. Prints one line per listed row (virus
// name, path, size and remark, separated by one TAB), then the counters and the outcome, like
// trelin-scan; the time of the scan itself goes to stderr. Exit code 1 when something was
// found, 0 when nothing was, 2 on an error.

#include "app/Antivirus.h"
#include "controls/Fonts.h"
#include "controls/UserDialogs.h"
#include "platform/QuarantineFolder.h"
#include "platform/Shell.h"
#include "platform/System.h"
#include "session/ScanMessages.h"
#include "view/ReportLines.h"

#include <QApplication>
#include <QFile>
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

    std::optional<controls::SaveChoice> chooseSaveFile(QWidget*, const QString&, const QStringList&,
                                                       const QString&) override {
        return std::nullopt; // nor saves one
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

// Nor does it show a desktop notice.
class NoNotifier : public app::Notifier {
public:
    void notify(const app::DesktopNotice&, std::function<void()>) override {}
};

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
    NoNotifier notifier;
    bool ended = false;
    app::Antivirus window({files,
                           platform::systemProcesses(),
                           platform::systemClock(),
                           dialogs,
                           shell,
                           notifier,
                           {argv[1]},
                           {}, // the database given, never a user's
                           platform::quarantineFolder(),
                           [&ended] { ended = true; },
                           {},   // no record of the scan
                           {}}); // no flash drives
    window.show();
    // The first activation (the database check) runs from the event loop after the first show.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (ended) {
        std::fprintf(stderr, "window_scan: no readable %s\n", window.databasePath().c_str());
        return 2;
    }

    const std::string folder = argv[2];
    const auto start = std::chrono::steady_clock::now();
    const auto& scanned = window.session().scan(files.canonicalFolder(folder).value_or(folder));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    // The rows and the summary exactly as trelin-scan writes them.
    for (const auto& row : window.rows().all()) {
        printLine(view::formatRow(row));
    }
    for (const auto& line : view::summaryLines(scanned.examined, scanned.counted, scanned.found,
                                               window.caption(view::Control::ElapsedTime),
                                               session::outcomeText(scanned))) {
        printLine(line);
    }
    std::fflush(stdout);
    std::fprintf(stderr, "window_scan: the scan took %.3f s\n", took.count());
    return window.rowCount() > 0 ? 1 : 0;
}
