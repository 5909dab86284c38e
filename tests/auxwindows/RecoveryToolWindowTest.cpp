// The external tool window: the link runs the recovery script from the program folder, or says
// which script it looked for when there is no plain file of that name; the main window is
// disabled while the window is open.

#include "auxwindows/RecoveryToolWindow.h"

#include "WindowTestKit.h"
#include "controls/Artwork.h"
#include "controls/PushButton.h"
#include "platform/NativeServices.h"
#include "platform/Paths.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"
#include "view/WebAddresses.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>

#ifndef _WIN32
#include "RecoveryScriptKit.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

namespace trelin::auxwindows {
namespace {

using namespace testing;
using trelin::testing::ScriptedDialogs;

// The script of this system, and the one the other system ships, which the link never runs.
const std::string ScriptName = RecoveryScriptName;
#ifdef _WIN32
const std::string OtherSystemsScriptName = "FileRecover.sh";
#else
const std::string OtherSystemsScriptName = "FileRecover.bat";
#endif

// The real file system, except that the paths a test names are reported hidden, as a file with
// the hidden attribute is on a system that has one.
class HidingFileSystem final : public platform::NativeFileSystem {
public:
    // Changes only what the real file system found: a path with no entry stays without one, even
    // when it is listed as hidden.
    std::optional<platform::PathInfo> pathInfo(const std::string& path) override {
        auto info = platform::NativeFileSystem::pathInfo(path);
        if (info && hidden.contains(path)) {
            info->hidden = true;
        }
        return info;
    }
    // Compared as plain strings, so a path must be spelled exactly as the window asks for it:
    // folder, separator, name.
    std::set<std::string> hidden;
};

class RecoveryToolWindowTest : public ::testing::Test {
protected:
    std::string scriptPath() const {
        return programFolder.path() + platform::PathSeparator + ScriptName;
    }
    QLabel& link() { return child<QLabel>(window, "runLink"); }

    // The order of these members matters. The window comes last because it is built from the ones
    // above and holds on to them, and it is the first to be destroyed.
    trelin::testing::TempDir programFolder;
    RecordingScripts scripts;
    HidingFileSystem files;
    // Message boxes answered at once; this window asks for nothing else.
    ScriptedDialogs dialogs{ScriptedDialogs::Kind::Message};
    OwnerWindow owner;
    RecoveryToolWindow window{&owner, scripts, files, programFolder.path(), dialogs};
};

TEST_F(RecoveryToolWindowTest, TheLinkRunsTheScriptFromTheProgramFolder) {
    programFolder.write(ScriptName, "exit 0\n");
    openWindow(window);

    click(link());
    EXPECT_EQ(scripts.scripts, std::vector<std::string>{scriptPath()});
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(owner.isEnabled());
}

TEST_F(RecoveryToolWindowTest, AScriptThatCannotStartIsNotReported) {
    programFolder.write(ScriptName, "exit 0\n");
    // The script file is there, so the window does try to run it. A failed start is passed over in
    // silence, unlike a missing file, which brings up a message.
    scripts.succeeds = false;
    openWindow(window);

    click(link());
    EXPECT_EQ(scripts.scripts.size(), 1u);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(RecoveryToolWindowTest, OnlyAClickOnTheLinkRunsIt) {
    programFolder.write(ScriptName, "exit 0\n");
    openWindow(window);

    // A press on the link released outside it is no click.
    QTest::mousePress(&link(), Qt::LeftButton, Qt::NoModifier, link().rect().center());
    QTest::mouseRelease(&link(), Qt::LeftButton, Qt::NoModifier,
                        link().rect().bottomRight() + QPoint(20, 20));
    QTest::mouseClick(&link(), Qt::RightButton, Qt::NoModifier, link().rect().center());
    EXPECT_TRUE(scripts.scripts.empty());
}

// What stands in the program folder under the script's name, where no plain file does.
struct MissingCase {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing. Each one
    // prepares the folder or the file system before the window opens.
    void (*make)(const trelin::testing::TempDir& folder, HidingFileSystem& files);
};

void PrintTo(const MissingCase& c, std::ostream* out) {
    *out << c.name;
}

class RecoveryToolWindowMissingTest : public RecoveryToolWindowTest,
                                      public ::testing::WithParamInterface<MissingCase> {};

TEST_P(RecoveryToolWindowMissingTest, SaysWhichScriptItLookedForAndStaysOpen) {
    GetParam().make(programFolder, files);
    openWindow(window);

    click(link());
    EXPECT_TRUE(scripts.scripts.empty());
    // An assertion and not an expectation, because the next line reads the first message and there
    // must be one.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto& message = dialogs.messages.front();
    EXPECT_EQ(message.owner, &window);
    EXPECT_EQ(message.icon, QMessageBox::Warning);
    EXPECT_EQ(message.title, QStringLiteral("Error"));
    EXPECT_EQ(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(message.text,
              QStringLiteral("Maaf, file ") + QString::fromStdString(programFolder.path()) +
                  QChar(platform::PathSeparator) + QString::fromStdString(ScriptName) +
                  QStringLiteral(" tidak ditemukan.\n"
                                 "Trelin Antivirus tidak dapat melakukan perintah "
                                 "ini.\nSilahkan download kembali dari ") +
                  QString::fromLatin1(view::DownloadPageAddress));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(owner.isEnabled());
}

const MissingCase MissingCases[] = {
    MissingCase{"Missing", [](const trelin::testing::TempDir&, HidingFileSystem&) {}},
    MissingCase{"OnlyTheOtherSystemsScript",
                [](const trelin::testing::TempDir& folder, HidingFileSystem&) {
                    // The folder is not empty here, which shows that the window asks for its own
                    // system's script by name and does not fall back on the other one.
                    folder.write(OtherSystemsScriptName, "exit 0\n");
                }},
    MissingCase{"Hidden",
                [](const trelin::testing::TempDir& folder, HidingFileSystem& files) {
                    // The file exists and is a plain one, so the hidden flag alone is what makes
                    // the window treat it as missing. The path that write returns is the one the
                    // window will ask about.
                    files.hidden.insert(folder.write(ScriptName, "exit 0\n"));
                }},
    MissingCase{"Folder", [](const trelin::testing::TempDir& folder,
                             HidingFileSystem&) { folder.makeFolder(ScriptName); }},
#ifndef _WIN32
    MissingCase{"SymbolicLink",
                [](const trelin::testing::TempDir& folder, HidingFileSystem&) {
                    // The target is a real file, so the link is refused for being a link and not
                    // for leading nowhere.
                    const std::string target = folder.write("elsewhere/real.sh", "#!/bin/sh\n");
                    // An assertion that fails in here leaves only the lambda. The test then goes
                    // on with an incomplete folder, though it is already marked as failed.
                    ASSERT_EQ(::symlink(target.c_str(), (folder / "FileRecover.sh").c_str()), 0);
                }},
    MissingCase{"Fifo",
                [](const trelin::testing::TempDir& folder, HidingFileSystem&) {
                    ASSERT_EQ(::mkfifo((folder / "FileRecover.sh").c_str(), 0600), 0);
                }}
#endif
};

INSTANTIATE_TEST_SUITE_P(Entries, RecoveryToolWindowMissingTest, ::testing::ValuesIn(MissingCases),
                         [](const auto& named) { return std::string(named.param.name); });

// Uses the real program folder and file system, but hands the script to RecordingScripts instead
// of the process runner, so the click is checked by the path that arrives there.
TEST(RecoveryToolWindowShippedScriptTest, TheScriptShipsBesideTheProgramAndTheLinkRunsIt) {
    platform::NativeFileSystem files;
    const std::string folder = files.programFolder();
    const std::string script = folder + platform::PathSeparator + ScriptName;
#ifdef _WIN32
    const auto info = files.pathInfo(script);
    ASSERT_TRUE(info && info->kind == platform::EntryKind::RegularFile)
        << script << " is not beside the program";
#else
    // stat follows symbolic links, so a link to a plain file would pass the two checks below. The
    // click at the end still catches it, since the window turns a link away.
    struct stat status {};
    ASSERT_EQ(::stat(script.c_str(), &status), 0) << script << " is not beside the program";
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_NE(status.st_mode & S_IXUSR, 0u) << "the script is not executable";
#endif

    RecordingScripts scripts;
    ScriptedDialogs dialogs{ScriptedDialogs::Kind::Message};
    OwnerWindow owner;
    RecoveryToolWindow window(&owner, scripts, files, folder, dialogs);
    openWindow(window);
    click(child<QLabel>(window, "runLink"));
    EXPECT_EQ(scripts.scripts, std::vector<std::string>{script});
    EXPECT_TRUE(dialogs.messages.empty());
}

#ifndef _WIN32
// The Linux script's outcome: Windows starts its script through the shell and reads nothing
// back.

// The program's runner, counting the ends it has passed on.
class CountingRunner final : public ScriptRunner {
public:
    // Passes the end on first and counts it afterwards. Whoever waits for the count can then rely
    // on the window having dealt with the end, its message included. The callback holds a pointer
    // to this runner, which must therefore still exist when a script ends.
    bool run(const std::string& path, Ended ended) override {
        return m_inner.run(path, [this, ended = std::move(ended)](const ScriptEnd& end) {
            ended(end);
            ++finished;
        });
    }

    int finished = 0;

private:
    // Declared before m_inner, which is built with a reference to it.
    platform::NativeShell m_shell;
    ProcessScriptRunner m_inner{m_shell};
};

// The link run for real: /bin/sh runs a small script from a program folder whose name a command
// line would split and expand, and the window shows what the script printed when it ends.
class RecoveryToolWindowOutcomeTest : public ::testing::Test {
protected:
    std::string script() const { return programFolder + "/FileRecover.sh"; }

    void runToTheEnd() {
        // Waits for one end more than there were before the click, so the same runner can serve
        // several runs in one test.
        const int before = runner.finished;
        click(child<QLabel>(window, "runLink"));
        waitForEnds(before + 1);
    }
    // Waiting through QTest::qWait keeps the event loop turning, which the runner needs to hear
    // that a process has ended; a plain sleep would hold that up. After 30 seconds it gives up.
    // The assertion leaves only this function, so the caller carries on after a failure.
    void waitForEnds(int count) {
        QDeadlineTimer deadline(30000);
        while (runner.finished < count && !deadline.hasExpired()) {
            QTest::qWait(10);
        }
        ASSERT_EQ(runner.finished, count) << "the script never ended";
    }

    trelin::testing::TempDir dir;
    // Initialised from dir, so it has to come after it. The blank, semicolon, quote, backticks and
    // $( ) would each upset a path that was pasted into a shell command, and an expanded $(touch
    // injected) would leave a file behind as proof.
    std::string programFolder = dir.makeFolder("Program Files; $(touch injected) `touch x` 'q");
    CountingRunner runner;
    platform::NativeFileSystem files;
    ScriptedDialogs dialogs{ScriptedDialogs::Kind::Message};
    OwnerWindow owner;
    RecoveryToolWindow window{&owner, runner, files, programFolder, dialogs};
};

TEST_F(RecoveryToolWindowOutcomeTest, ShowsTheSummaryTheScriptPrintsInsteadOfANotification) {
    const struct {
        const char* name;
        std::string body;
        // Together with the body this shows the rule: no output means no message, output with exit
        // code 0 gives Information, and output with a failing code gives Warning. Of ' 1 gagal. '
        // followed by a second line only the first is shown, without its outer blanks.
        std::optional<QMessageBox::Icon> icon; // nothing: no message at all
        QString text;
    } cases[] = {
        {"notified", "exit 0\n", std::nullopt, {}},
        {"summary", "printf '%s\\n' '3 file/folder yang disembunyikan ditampilkan kembali.'\n",
         QMessageBox::Information,
         QStringLiteral("3 file/folder yang disembunyikan ditampilkan kembali.")},
        {"summary of a failure", "echo ' 1 gagal. '\necho second line\nexit 1\n",
         QMessageBox::Warning, QStringLiteral("1 gagal.")},
        {"its path as its only argument", "printf '%s %s\\n' \"$#\" \"$0\"\n",
         QMessageBox::Information, QStringLiteral("0 ") + QString::fromStdString(script())},
    };
    // Opened once for all the cases, so each run also shows that the window can start a script
    // again after the last one ended. The messages are emptied every time to keep the cases apart.
    openWindow(window);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // The folder's name is spelled out again because write takes a path below dir. It must
        // stay the same as the name in programFolder, or the window would look elsewhere.
        dir.write("Program Files; $(touch injected) `touch x` 'q/FileRecover.sh",
                  "#!/bin/sh\n" + c.body);
        runToTheEnd();
        if (!c.icon) {
            EXPECT_TRUE(dialogs.messages.empty());
            continue;
        }
        ASSERT_EQ(dialogs.messages.size(), 1u);
        const auto& message = dialogs.messages.front();
        EXPECT_EQ(message.owner, &window);
        EXPECT_EQ(message.icon, *c.icon);
        EXPECT_EQ(message.title, QStringLiteral("Trelin External Tool"));
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    // Had a shell expanded the folder's name on the way, touch would have made this file.
    EXPECT_FALSE(trelin::testing::pathExists(dir / "injected"));
    EXPECT_FALSE(trelin::testing::pathExists(programFolder + "/injected"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(owner.isEnabled());
}

TEST_F(RecoveryToolWindowOutcomeTest, ASummaryAfterTheWindowClosedShowsOverTheMainWindow) {
    // The script looks for this file every 0.02 seconds and ends only once it is there. That fixes
    // the order: the window is closed before the script prints its line, however fast the machine
    // is.
    const std::string go = dir / "go";
    dir.write("Program Files; $(touch injected) `touch x` 'q/FileRecover.sh",
              "#!/bin/sh\nwhile [ ! -e '" + go + "' ]; do sleep 0.02; done\necho Selesai.\n");
    openWindow(window);
    click(child<QLabel>(window, "runLink"));
    closeBy(window, CloseWay::Button, "closeButton");
    ASSERT_FALSE(window.isVisible());
    dir.write("go", "");
    waitForEnds(1);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The tool window is no longer visible, so the message has to belong to the main window.
    EXPECT_EQ(dialogs.messages.front().owner, &owner);
    EXPECT_EQ(dialogs.messages.front().text, QStringLiteral("Selesai."));
}

// Sets an environment variable for the scripts this process starts, and puts it back.
class EnvironmentSetting {
public:
    EnvironmentSetting(const char* name, const std::string& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        // The old value is read in the initialisers above, before this line replaces it.
        qputenv(name, QByteArray::fromStdString(value));
    }
    // Runs also when an assertion leaves the test early, so a changed PATH does not reach the
    // tests that follow. A variable that was not set before is removed, which is not the same as
    // leaving it empty.
    ~EnvironmentSetting() {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }
    // A copy would put the old value back a second time, perhaps over a newer one.
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object; the string literals used
    // here do.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST_F(RecoveryToolWindowOutcomeTest, TheShippedScriptsSummaryShowsWhereNoNotificationCan) {
    // The shipped script is copied into the folder with the awkward name, so it is also shown to
    // work from there.
    const std::string shipped =
        trelin::testing::readFileBytes(files.programFolder() + "/FileRecover.sh");
    ASSERT_FALSE(shipped.empty());
    dir.write("Program Files; $(touch injected) `touch x` 'q/FileRecover.sh", shipped);
    // Only the tools the script needs, a fatattr that is never called (no FAT volume is
    // mounted), and a notify-send as each case wants it.
    const std::string tools = dir.makeFolder("tools");
    // Linked one by one into a folder that becomes the whole PATH, so that a notify-send installed
    // on the machine cannot be found. The programs are looked up while PATH still has its usual
    // value.
    for (const char* tool : {"id", "sed", "date", "find"}) {
        const QString target = programPath(QString::fromLatin1(tool));
        ASSERT_FALSE(target.isEmpty()) << tool;
        ASSERT_EQ(::symlink(target.toStdString().c_str(), (tools + "/" + tool).c_str()), 0);
    }
    // Must exist and be executable, or the script would stop with its message about the missing
    // program before it came to look for volumes.
    const std::string fatattr = dir.write("tools/fatattr", "#!/bin/sh\nexit 0\n");
    ::chmod(fatattr.c_str(), 0755);
    const std::string home = dir.makeFolder("home");
    const std::string record = dir / "notifications";
    // These are named objects so that they last until the test ends. Unnamed ones would put the
    // old values back at the end of their own statement, before any script had started.
    const EnvironmentSetting path("PATH", tools);
    const EnvironmentSetting homeSetting("HOME", home);
    const EnvironmentSetting mounts("FILERECOVER_MOUNTS",
                                    dir.write("mounts", "/dev/sda2 / ext4 rw,relatime 0 0\n"));
    const EnvironmentSetting notifyRecord("NOTIFY_RECORD", record);
    // The same text is expected in all three cases; they differ only in whether it arrives as a
    // notification or as a message box.
    const QString summary =
        QStringLiteral("Tidak ada drive FAT yang terpasang, tidak ada yang diubah. Rincian: ") +
        QString::fromStdString(home) + QStringLiteral("/Trelin-FileRecover.log");

    const struct {
        const char* name;
        // The first stub writes down its second argument, which is the body; the title comes
        // before it. It appends, so a script that notified twice would leave two lines and fail
        // the comparison.
        const char* notifySend; // nothing: there is none
        bool notified;
    } cases[] = {
        {"notification shown", "#!/bin/sh\nprintf '%s\\n' \"$2\" >>\"$NOTIFY_RECORD\"\n", true},
        {"notify-send fails", "#!/bin/sh\necho 'Cannot autolaunch D-Bus' >&2\nexit 1\n", false},
        {"no notify-send", nullptr, false},
    };
    openWindow(window);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // Both files may be left from the case before, and the last case needs notify-send to be
        // gone. Removing a file that does not exist is no error here.
        std::filesystem::remove(record);
        std::filesystem::remove(tools + "/notify-send");
        if (c.notifySend != nullptr) {
            const std::string stub = dir.write("tools/notify-send", c.notifySend);
            ::chmod(stub.c_str(), 0755);
        }
        runToTheEnd();
        if (c.notified) {
            EXPECT_TRUE(dialogs.messages.empty());
            EXPECT_EQ(trelin::testing::readFileBytes(record), summary.toStdString() + "\n");
            continue;
        }
        ASSERT_EQ(dialogs.messages.size(), 1u);
        // Information and not Warning: a notify-send that fails or is missing only changes where
        // the summary appears and does not make the run a failure.
        EXPECT_EQ(dialogs.messages.front().icon, QMessageBox::Information);
        EXPECT_EQ(dialogs.messages.front().text, summary);
    }
}

#endif

class RecoveryToolWindowOwnerTest : public RecoveryToolWindowTest,
                                    public ::testing::WithParamInterface<CloseWay> {};

TEST_P(RecoveryToolWindowOwnerTest, DisablesTheMainWindowWhileOpenAndEnablesItHoweverClosed) {
    // The second round shows that closing leaves the window fit to be opened again, and that it
    // disables the main window anew each time. The program folder is empty throughout, so the
    // click brings up the message about the missing script.
    for (int opening = 1; opening <= 2; ++opening) {
        openWindow(window);
        EXPECT_FALSE(owner.isEnabled()) << "opening " << opening;
        // The error message does not end the window or give the main window back.
        click(link());
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(owner.isEnabled());

        closeBy(window, GetParam(), "closeButton");
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(owner.isEnabled()) << "opening " << opening;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, RecoveryToolWindowOwnerTest,
                         ::testing::Values(CloseWay::Button, CloseWay::CloseBox),
                         [](const auto& named) {
                             return named.param == CloseWay::Button ? "Tutup" : "CloseBox";
                         });

TEST_F(RecoveryToolWindowTest, LooksAsLaidOut) {
    openWindow(window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Trelin External Tool"));
    EXPECT_EQ(window.size(), QSize(239, 94));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0, 0, 128));
    expectPlaces(window,
                 {{"runLink", {240, 360, 3255, 255}}, {"closeButton", {2280, 840, 1095, 375}}});

    EXPECT_EQ(link().text(), QStringLiteral("[Tampilkan Data Yang Disembunyikan Virus]"));
    EXPECT_EQ(link().toolTip(),
              QStringLiteral("Klik Disini Untuk Menampilkan Data Yang Disembunyikan Oleh Virus"));
    EXPECT_EQ(link().palette().color(QPalette::WindowText), QColor(0, 255, 0));
    EXPECT_TRUE(link().font().underline());
    EXPECT_EQ(link().font().family(), QStringLiteral("Tahoma"));
    // The cursor is a picture of the program's own, so its hot spot and its pixels are compared.
    // The pixmaps are turned into images first because QPixmap offers no comparison by content.
    EXPECT_EQ(link().cursor().hotSpot(), controls::pointingHandCursor().hotSpot());
    EXPECT_EQ(link().cursor().pixmap().toImage(),
              controls::pointingHandCursor().pixmap().toImage());
    // The whole caption fits its box.
    EXPECT_LE(link().fontMetrics().horizontalAdvance(link().text()), link().width());
    EXPECT_EQ(child<controls::PushButton>(window, "closeButton").caption(),
              QStringLiteral("Tutup"));
}

} // namespace
} // namespace trelin::auxwindows
