// The open-file member of the common dialog wrapper, over a dialog the test answers.

#include "controls/cCommonDialog.h"

#include "support/QStringPrinting.h"
#include "support/TempDir.h"

#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace trelin::controls {
namespace {

// The open-file dialog answered with `answer`, keeping what it was asked with.
class RecordingDialogs final : public UserDialogs {
public:
    // Choosing an open file must not lead to the other dialogs, so a call to either fails the test
    // at once but still returns a value to let the run finish.
    std::optional<QString> chooseFolder(QWidget*, const QString&) override {
        ADD_FAILURE() << "the folder dialog was asked for";
        return std::nullopt;
    }
    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString&,
                                        const QString& text,
                                        QMessageBox::StandardButtons) override {
        ADD_FAILURE() << "a message box was shown: " << text.toStdString();
        return QMessageBox::Ok;
    }
    std::optional<QString> chooseOpenFile(QWidget* owner, const QString& title,
                                          const QString& filter, const QString& folder) override {
        // Counted as well as recorded, because the asked fields hold the last request only and
        // would hide a dialog shown twice.
        ++requests;
        askedOwner = owner;
        askedTitle = title;
        askedFilter = filter;
        askedFolder = folder;
        return answer;
    }

    // nullopt stands for a cancelled dialog; an empty string is a separate case, an answer that
    // names nothing. Set it before each run, since it stays in force until replaced.
    std::optional<QString> answer;
    int requests = 0;
    QWidget* askedOwner = nullptr;
    QString askedTitle;
    QString askedFilter;
    QString askedFolder;
};

// Every argument of VBGetOpenFileName, starting from the values the Browse button passes.
struct OpenRequest {
    // Filename, FileTitle, Filter, FilterIndex and flags come back rewritten by the call, so each
    // case builds a fresh request; reusing one would feed the results of one case into the next.
    QString Filename;
    QString FileTitle;
    bool FileMustExist = true;
    bool MultiSelect = false;
    bool ReadOnly = false;
    bool HideReadOnly = false;
    // Description and pattern are separated by a bar, and the blank before *.* is part of the
    // value: it comes back in the returned Filter, though the filter given to the dialog has none.
    QString Filter = QStringLiteral("All (*.*)| *.*");
    std::int32_t FilterIndex = 1;
    QString InitDir;
    QString DlgTitle;
    QString DefaultExt;
    QWidget* Owner = nullptr;
    std::int32_t flags = 0;

    bool run(cCommonDialog& dialog) {
        return dialog.VBGetOpenFileName(Filename, FileTitle, FileMustExist, MultiSelect, ReadOnly,
                                        HideReadOnly, Filter, FilterIndex, InitDir, DlgTitle,
                                        DefaultExt, Owner, flags);
    }
};

// Builds the form in which the entry in use is returned: description, NUL, pattern. The NUL is
// added as a QChar because one inside a C string literal would end the text there when it is
// converted.
QString nulJoined(const char* description, const char* pattern) {
    return QString::fromUtf8(description) + QChar(u'\0') + QString::fromUtf8(pattern);
}

class CommonDialogTest : public ::testing::Test {
protected:
    // Declaration order matters here: existing writes its file into tmp, and dialog is built over
    // dialogs, so tmp and dialogs must be constructed first and outlive their users.
    testing::TempDir tmp;
    QString existing = QString::fromStdString(tmp.write("folder/chosen.bin", "content"));
    RecordingDialogs dialogs;
    cCommonDialog dialog{dialogs};
};

// The plain success path, checking both directions: what the dialog was asked with, and what the
// caller's variables hold afterwards.
TEST_F(CommonDialogTest, BrowseButtonValuesGiveTheChosenFileAndEveryFileFilter) {
    QWidget owner;
    OpenRequest request;
    request.Owner = &owner;
    dialogs.answer = existing;

    ASSERT_TRUE(request.run(dialog));

    EXPECT_EQ(dialogs.requests, 1);
    EXPECT_EQ(dialogs.askedOwner, &owner);
    EXPECT_EQ(dialogs.askedTitle, QString());
    // The pattern repeated in the description is dropped and *.* turns into *, because as a glob
    // *.* would match just the names that contain a dot.
    EXPECT_EQ(dialogs.askedFilter, QStringLiteral("All (*)"));
    EXPECT_EQ(dialogs.askedFolder, QString());
    EXPECT_EQ(request.Filename, existing);
    EXPECT_EQ(request.FileTitle, QStringLiteral("chosen.bin"));
    // The caller gets the entry as it was passed in, blank included, not the rewritten Qt form.
    EXPECT_EQ(request.Filter, nulJoined("All (*.*)", " *.*"));
    EXPECT_EQ(request.FilterIndex, 1);
    // FileMustExist was the one boolean set and flags began at 0, so its bit is all that comes
    // back.
    EXPECT_EQ(request.flags, ofn::FileMustExist);
    EXPECT_FALSE(request.ReadOnly);
    EXPECT_EQ(dialog.APIReturn(), 1);
    EXPECT_EQ(dialog.ExtendedError(), 0);
}

TEST_F(CommonDialogTest, NoOwnerIsPassedOnAsNone) {
    OpenRequest request;
    dialogs.answer = existing;
    ASSERT_TRUE(request.run(dialog));
    EXPECT_EQ(dialogs.askedOwner, nullptr);
}

TEST_F(CommonDialogTest, CancelOrRefusalEmptiesEveryOutput) {
    // Just a path: the file is not created, but its folder exists because the fixture wrote
    // chosen.bin there. The name alone therefore decides the outcome.
    const std::string missing = tmp / "folder/missing.bin";
    struct Case {
        const char* name;
        std::optional<QString> answer;
        bool fileMustExist;
        bool chosen;
    };
    // The two missing-file cases give the same answer and differ in fileMustExist alone, which
    // shows that the wrapper checks existence itself after the dialog has returned.
    std::vector<Case> cases{
        {"cancelled", std::nullopt, true, false},
        {"empty answer", QString(), false, false},
        {"missing file that must exist", QString::fromStdString(missing), true, false},
        {"missing file allowed", QString::fromStdString(missing), false, true},
        {"existing file", existing, true, true},
    };
#ifndef _WIN32
    // The link is an entry in the folder but its target is absent. It is refused, so the existence
    // check has to follow links; one that looked at the link itself would accept it.
    const std::string dangling = tmp / "folder/dangling";
    ASSERT_EQ(::symlink(missing.c_str(), dangling.c_str()), 0);
    cases.push_back(
        {"dangling link that must exist", QString::fromStdString(dangling), true, false});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.answer = c.answer;
        OpenRequest request;
        // The outputs start with non-empty values, so that clearing them on a refusal can be told
        // apart from leaving them untouched.
        request.Filename = QStringLiteral("start.txt");
        request.FileTitle = QStringLiteral("start");
        request.FileMustExist = c.fileMustExist;
        request.flags = 0x80000;

        EXPECT_EQ(request.run(dialog), c.chosen);

        EXPECT_EQ(dialog.APIReturn(), c.chosen ? 1 : 0);
        // Stays 0 on a refusal too: a missing file looks the same to the caller as a cancelled
        // dialog, and APIReturn alone separates success from the rest.
        EXPECT_EQ(dialog.ExtendedError(), 0);
        if (c.chosen) {
            EXPECT_EQ(request.Filename, *c.answer);
            EXPECT_EQ(request.FilterIndex, 1);
            continue;
        }
        // A refusal wipes even what the caller passed in: start.txt, the default filter and the
        // flags are gone, and FilterIndex goes from 1 to -1, so a caller that wants to ask again
        // must set them anew.
        EXPECT_EQ(request.Filename, QString());
        EXPECT_EQ(request.FileTitle, QString());
        EXPECT_EQ(request.Filter, QString());
        EXPECT_EQ(request.FilterIndex, -1);
        EXPECT_EQ(request.flags, 0);
    }
}

TEST_F(CommonDialogTest, FilterListBecomesQtFilterWithTheIndexedEntryFirst) {
    struct Case {
        const char* filter;
        std::int32_t index;
        const char* qtFilter;
        // The chosen entry in nulJoined form, with its pattern as written in the list rather than
        // as Qt is given it.
        QString entryInUse;
        // Counts from 1 in the caller's order, not in the reordered Qt list; 0 means the list had
        // no entry.
        std::int32_t indexInUse;
    };
    // With "A|*.a|B|*.b|C|*.c" and index 3, C moves to the front, A and B keep their order, and 3
    // is still returned. Indexes 5 and 0 fall outside a two-entry list and select entry 1. A colon
    // separates like a bar, a doubled bar ends the list, and a description without a pattern is
    // dropped. Semicolons between patterns become blanks, and a bracketed part stays in the
    // description unless it is a pattern, as "(executables)" shows.
    const Case cases[] = {
        {"All (*.*)| *.*", 1, "All (*)", nulJoined("All (*.*)", " *.*"), 1},
        {"Text:*.txt|All|*.*", 2, "All (*);;Text (*.txt)", nulJoined("All", "*.*"), 2},
        {"Text|*.txt|Everything (*.*)|*.*", 1, "Text (*.txt);;Everything (*)",
         nulJoined("Text", "*.txt"), 1},
        {"Programs (executables)|*.exe;*.com", 1, "Programs (executables) (*.exe *.com)",
         nulJoined("Programs (executables)", "*.exe;*.com"), 1},
        {"Docs (*.doc)|*.doc||Never|*.x", 1, "Docs (*.doc)", nulJoined("Docs (*.doc)", "*.doc"), 1},
        {"A|*.a|B|*.b|C|*.c", 3, "C (*.c);;A (*.a);;B (*.b)", nulJoined("C", "*.c"), 3},
        {"A|*.a|B|*.b", 5, "A (*.a);;B (*.b)", nulJoined("A", "*.a"), 1},
        {"A|*.a|B|*.b", 0, "A (*.a);;B (*.b)", nulJoined("A", "*.a"), 1},
        {"A|*.a|Lone", 1, "A (*.a)", nulJoined("A", "*.a"), 1},
        {"", 1, "", QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // FileMustExist is on by default, so the answer has to be a real file; otherwise the run
        // would be refused and the filter outputs cleared.
        dialogs.answer = existing;
        OpenRequest request;
        request.Filter = QString::fromUtf8(c.filter);
        request.FilterIndex = c.index;

        ASSERT_TRUE(request.run(dialog));

        EXPECT_EQ(dialogs.askedFilter, QString::fromUtf8(c.qtFilter));
        EXPECT_EQ(request.Filter, c.entryInUse);
        EXPECT_EQ(request.FilterIndex, c.indexInUse);
    }
}

TEST_F(CommonDialogTest, FlagsComeFromTheBooleansAndTheCallersFlags) {
    struct Case {
        const char* name;
        bool fileMustExist;
        bool multiSelect;
        bool readOnly;
        bool hideReadOnly;
        std::int32_t flags;
        // What flags holds after the call: the caller's bits, less the removed ones, joined with
        // one bit for each boolean that is set.
        std::int32_t returnedFlags;
    };
    // All four booleans give 0x1000 + 0x200 + 0x4 + 0x1 = 0x1205. The caller's 0x80060 loses 0x60
    // and returns as 0x80000, while 0x800 survives and joins the file-must-exist bit as 0x1800.
    const Case cases[] = {
        {"none", false, false, false, false, 0, 0},
        {"file must exist", true, false, false, false, 0, 0x1000},
        {"multiple selection", false, true, false, false, 0, 0x200},
        {"read-only", false, false, true, false, 0, 0x1},
        {"hide read-only", false, false, false, true, 0, 0x4},
        {"all four", true, true, true, true, 0, 0x1205},
        {"hook and template bits removed", false, false, false, false, 0x80060, 0x80000},
        {"caller's bits kept", true, false, false, false, 0x800, 0x1800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.answer = existing;
        OpenRequest request;
        request.FileMustExist = c.fileMustExist;
        request.MultiSelect = c.multiSelect;
        request.ReadOnly = c.readOnly;
        request.HideReadOnly = c.hideReadOnly;
        request.flags = c.flags;

        ASSERT_TRUE(request.run(dialog));

        EXPECT_EQ(request.flags, c.returnedFlags);
        // Only ever set to true: what came in goes out.
        EXPECT_EQ(request.ReadOnly, c.readOnly);
    }
}

TEST_F(CommonDialogTest, NameShownFirstStartsTheDialogInsideTheInitialFolder) {
    struct Case {
        const char* filename;
        const char* initDir;
        // The start location handed to the dialog; despite the name it may end in a file name.
        const char* folder;
    };
    // A relative name is appended to the initial folder, an absolute one replaces it, and with no
    // initial folder the name is passed on as it is. Both empty gives an empty start location.
    const Case cases[] = {
        {"", "", ""},
        {"", "/srv/files", "/srv/files"},
        {"report.txt", "", "report.txt"},
        {"report.txt", "/srv/files", "/srv/files/report.txt"},
        {"/home/user/report.txt", "/srv/files", "/home/user/report.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.filename) + " in " + c.initDir);
        // The answer lies outside the folders in the table; the start location does not restrict
        // what may be chosen.
        dialogs.answer = existing;
        OpenRequest request;
        request.Filename = QString::fromUtf8(c.filename);
        request.InitDir = QString::fromUtf8(c.initDir);
        request.DlgTitle = QStringLiteral("Pilih file");

        ASSERT_TRUE(request.run(dialog));

        EXPECT_EQ(dialogs.askedFolder, QString::fromUtf8(c.folder));
        EXPECT_EQ(dialogs.askedTitle, QStringLiteral("Pilih file"));
    }
}

TEST_F(CommonDialogTest, DefaultExtensionCompletesANameThatNamesNoFile) {
    const QString folder = QString::fromStdString(tmp / "folder");
    // program and program.txt both exist, so keeping the bare name shows that an existing file
    // wins over its completed form. For notes just notes.txt exists, so the bare name has to be
    // completed.
    const QString program = QString::fromStdString(tmp.write("folder/program", "binary"));
    tmp.write("folder/program.txt", "text");
    tmp.write("folder/notes.txt", "text");
    struct Case {
        const char* name;
        QString answer;
        const char* defaultExt;
        bool fileMustExist;
        QString chosen; // empty: refused
    };
    // The extension is added when the name has none, names no existing file and a default is
    // given; the existence rule then applies to the completed name. So absent becomes absent.txt,
    // which is refused if it must exist and returned if it may be new. notes.md does not exist
    // either, but already has an extension and is left alone.
    const Case cases[] = {
        {"typed name completed", folder + "/notes", "txt", true, folder + "/notes.txt"},
        {"leading dot ignored", folder + "/notes", ".txt", true, folder + "/notes.txt"},
        {"existing name kept", program, "txt", true, program},
        {"name with an extension kept", folder + "/notes.md", "txt", false, folder + "/notes.md"},
        {"completed name must exist", folder + "/absent", "txt", true, QString()},
        {"completed name may be new", folder + "/absent", "txt", false, folder + "/absent.txt"},
        {"no default extension", folder + "/notes", "", false, folder + "/notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.answer = c.answer;
        OpenRequest request;
        request.DefaultExt = QString::fromUtf8(c.defaultExt);
        request.FileMustExist = c.fileMustExist;

        // An empty chosen marks a refusal, so one field gives both the expected result and the
        // expected Filename, which a refusal empties.
        EXPECT_EQ(request.run(dialog), !c.chosen.isEmpty());
        // The system's separators, whichever the dialog gave.
        EXPECT_EQ(request.Filename, QDir::toNativeSeparators(c.chosen));
    }
}

} // namespace
} // namespace trelin::controls
