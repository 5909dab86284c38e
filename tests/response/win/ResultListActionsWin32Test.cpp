// Delete and quarantine on Windows with the real services: read-only, hidden and system files,
// same names from different folders, names outside the ANSI code page, running programs.

#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32ProcessService.h"
#include "response/ProcessTable.h"
#include "response/ResultListActions.h"
#include "support/RecordingView.h"
#include "support/ScannedRow.h"
#include "support/TempDir.h"
#include "support/win/WinChild.h"
#include "view/Captions.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

namespace fs = std::filesystem;
using trelin::response::Action;
using trelin::testing::copyOfSleeper;
using trelin::testing::namesIn;
using trelin::testing::nativePath;
using trelin::testing::pathExists;
using trelin::testing::readFileBytes;
using trelin::testing::TempDir;
using trelin::testing::utf8Path;
using trelin::testing::WinChild;
using trelin::view::Control;

namespace {

// Spelled as UTF-8 bytes, so the value does not depend on the character set the compiler assumes
// for the source.
const std::string Cyrillic = "\xd0\x94\xd0\xb0\xd1\x82\xd0\xb0"; // Дата
const std::string Japanese = "\xe6\x97\xa5\xe6\x9c\xac";         // 日本

// The wide function is needed for names the ANSI code page cannot hold. A failed ASSERT leaves
// only this helper: the calling test is marked as failed but goes on.
void setAttributes(const std::string& path, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesW(nativePath(path).wstring().c_str(), attributes)) << path;
}

// For a missing file the result has all bits set, so a check that certain attributes are cleared
// fails instead of passing by accident.
DWORD attributesOf(const std::string& path) {
    return GetFileAttributesW(nativePath(path).wstring().c_str());
}

// Uses the real file system and process services, so no failure can be injected here. The members
// are built in the order they are declared, each from those above it, and that order has to be
// kept.
class ResultListActionsWin32Test : public ::testing::Test {
protected:
    // Appends to the rows already present; a test that lists more than once clears them first.
    void list(const std::vector<std::string>& paths) {
        for (const auto& path : paths) {
            view.appendRow(trelin::testing::scannedRow("EICAR-Test-File", path, 68));
        }
        trelin::view::setCaptionNumber(view, Control::FoundCount, view.rows.size());
    }

    TempDir tree;
    // Lies inside the tree and thus on the same volume as the listed files. It is only a path
    // until a test or an action makes the folder.
    std::string quarantine = tree / "Karantina";
    trelin::testing::RecordingView view;
    trelin::platform::Win32FileSystem files;
    trelin::platform::Win32ProcessService service;
    trelin::response::ProcessTable processes{service};
    trelin::response::ResultListActions actions{view, files, processes, quarantine};
};

TEST_F(ResultListActionsWin32Test, QuarantineMovesEveryKindOfFileAndNeverReplacesOne) {
    const auto a = tree.write("a/setup.exe", "first setup");
    const auto b = tree.write("b/setup.exe", "second setup");
    const auto readOnly = tree.write("c/locked.exe", "read only");
    const auto hidden = tree.write("c/autorun.inf", "hidden and system");
    const auto named = tree.write(Japanese + "/" + Cyrillic + ".exe", "named");
    setAttributes(readOnly, FILE_ATTRIBUTE_READONLY);
    setAttributes(hidden, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // Makes the quarantine folder in advance and takes the plain name, so the two listed setup.exe
    // files have to get the numbers 1 and 2.
    const auto earlier = tree.write("Karantina/setup.exe_vir", "quarantined last week");
    list({a, b, readOnly, hidden, named});

    const auto report = actions.apply(Action::Quarantine);

    EXPECT_EQ(report.handled, 5u);
    EXPECT_EQ(report.failed, 0u);
    EXPECT_TRUE(view.rows.empty());
    // The names are compared in byte order. The Cyrillic name comes last because its first byte,
    // d0, is greater than any ASCII character.
    EXPECT_EQ(namesIn(quarantine), (std::vector<std::string>{
                                       "Catatan-Karantina.kunci", "Catatan-Karantina.txt",
                                       "autorun.inf_vir", "locked.exe_vir", "setup.exe.1_vir",
                                       "setup.exe.2_vir", "setup.exe_vir", Cyrillic + ".exe_vir"}));
    EXPECT_EQ(readFileBytes(earlier), "quarantined last week");
    // Rows are handled from the last: b's file takes the first free name.
    EXPECT_EQ(readFileBytes(quarantine + "\\setup.exe.1_vir"), "second setup");
    EXPECT_EQ(readFileBytes(quarantine + "\\setup.exe.2_vir"), "first setup");
    EXPECT_EQ(readFileBytes(quarantine + "\\locked.exe_vir"), "read only");
    EXPECT_EQ(readFileBytes(quarantine + "\\autorun.inf_vir"), "hidden and system");
    EXPECT_EQ(readFileBytes(quarantine + "\\" + Cyrillic + ".exe_vir"), "named");
    // A moved file keeps its attributes on Windows, so the action has to clear them. The mask
    // leaves out other bits, such as the archive attribute, which may be set and do not matter
    // here.
    for (const auto& name : {"locked.exe_vir", "autorun.inf_vir"}) {
        EXPECT_EQ(attributesOf(quarantine + "\\" + name) &
                      (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
                  0u)
            << name;
    }
    for (const auto& path : {a, b, readOnly, hidden, named}) {
        EXPECT_FALSE(pathExists(path)) << path;
    }
    EXPECT_FALSE(report.refusal.has_value());
    EXPECT_EQ(report.quarantineFolder, quarantine);
}

TEST_F(ResultListActionsWin32Test, DeleteRemovesReadOnlyHiddenAndSystemFiles) {
    const auto plain = tree.write("a/setup.exe", "virus");
    const auto readOnly = tree.write("b/locked.exe", "virus");
    const auto hidden = tree.write("b/" + Cyrillic + ".scr", "virus");
    setAttributes(readOnly, FILE_ATTRIBUTE_READONLY);
    // Windows refuses to delete a file while it is read-only, so this attribute has to be cleared
    // first. Here it is combined with hidden and system, which must not get in the way of that.
    setAttributes(hidden, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
    // Shares a folder with a listed file but is not listed itself, so it has to stay.
    const auto keep = tree.write("a/clean.txt", "clean");
    list({plain, readOnly, hidden});

    const auto report = actions.apply(Action::Delete);

    EXPECT_EQ(report.handled, 3u);
    EXPECT_EQ(report.failed, 0u);
    for (const auto& path : {plain, readOnly, hidden}) {
        EXPECT_FALSE(pathExists(path)) << path;
    }
    EXPECT_TRUE(pathExists(keep));
    // The starting value and one for each of the three rows, with 66.7 rounded to 67.
    EXPECT_EQ(view.progressValues, (std::vector<int>{0, 33, 67, 100}));
    EXPECT_FALSE(pathExists(quarantine)) << "delete never makes the quarantine folder";
}

TEST_F(ResultListActionsWin32Test, RunningDetectedProgramsAreStoppedBeforeTheirFilesAreHandled) {
    for (const Action action : {Action::Delete, Action::Quarantine}) {
        // The copies are made anew on each pass, as the action removes them. The children belong
        // to the pass as well and are gone before the next one starts.
        const auto first = copyOfSleeper(tree, "run/first.exe");
        const auto second = copyOfSleeper(tree, "run/" + Cyrillic + ".exe");
        WinChild firstRun(first);
        WinChild secondRun(second);
        // A second instance of the same file. A single row has to stop both, since one survivor
        // would keep the file in use.
        WinChild secondAgain(second);
        ASSERT_TRUE(firstRun.waitUntilListed(first));
        ASSERT_TRUE(secondRun.waitUntilListed(second));
        ASSERT_TRUE(secondAgain.waitUntilListed(second));
        view.rows.clear();
        list({first, second});

        const auto report = actions.apply(action);

        EXPECT_EQ(report.handled, 2u);
        // Windows does not delete the file of a running program, so success here also shows that
        // the programs were stopped before their files were touched.
        EXPECT_EQ(report.failed, 0u) << "the files were still in use";
        EXPECT_FALSE(firstRun.running());
        EXPECT_FALSE(secondRun.running());
        EXPECT_FALSE(secondAgain.running());
        EXPECT_FALSE(pathExists(first));
        EXPECT_FALSE(pathExists(second));
        // Handled also counts files that had already vanished, so this zero is needed to show that
        // both were really dealt with.
        EXPECT_EQ(report.gone, 0u) << "each file was there to be handled";
    }
    // Delete ran first and left nothing here; both programs come from the quarantine pass. Their
    // plain names were free, so neither has a number.
    EXPECT_EQ(namesIn(quarantine),
              (std::vector<std::string>{"Catatan-Karantina.kunci", "Catatan-Karantina.txt",
                                        "first.exe_vir", Cyrillic + ".exe_vir"}));
}

} // namespace
