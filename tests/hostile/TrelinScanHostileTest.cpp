// trelin-scan, the real program, over one tree holding every hostile kind: as root, and as a
// user who cannot read parts of it.

#include "HostileChecks.h"
#include "HostileScan.h"
#include "HostileTrees.h"
#include "Unprivileged.h"
#include "cli/ScanRun.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelin::hostile {
namespace {

// A path as trelin-scan prints it in a row.
std::string printed(std::string_view path) {
    std::string text;
    for (const char c : path) {
        switch (c) {
        // Escaping tabs and line breaks keeps a row on one line with its tabs as separators only,
        // which the row parsing in expectCompleteRun relies on.
        case '\t':
            text += "\\t";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\n':
            text += "\\n";
            break;
        // The backslash is doubled so that a name holding a real backslash followed by "n" prints
        // as \\n and stays distinct from a name holding a newline, which prints as \n.
        case '\\':
            text += "\\\\";
            break;
        default:
            text.push_back(c);
        }
    }
    return text;
}

// Every open of an entry in the watched folders, by full path; folders opened are left out.
class OpenWatch {
public:
    // The kernel queues events from the moment a watch is added, so the object must exist before
    // the scan starts. IN_NONBLOCK lets openedEntries stop at an empty queue instead of waiting
    // for more.
    explicit OpenWatch(const std::vector<std::string>& folders)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const auto& folder : folders) {
            const int watch = ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN);
            if (watch >= 0) {
                m_folders.emplace_back(watch, folder);
            }
        }
    }
    // A copy would close the same descriptor twice.
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    ~OpenWatch() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    bool watching() const { return m_fd >= 0 && !m_folders.empty(); }

    // Reading takes events off the queue, so a second call returns only what was opened since the
    // first. Call it after the scan has ended.
    std::vector<std::string> openedEntries() const {
        std::vector<std::string> opened;
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const auto got = ::read(m_fd, buffer, sizeof buffer);
            // An empty queue makes the non-blocking read fail, which is how the loop normally
            // ends.
            if (got <= 0) {
                return opened;
            }
            for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
                inotify_event event{};
                std::memcpy(&event, buffer + at, sizeof event);
                const char* name = buffer + at + sizeof event;
                // An event about the watched folder itself carries no name, so its len is 0;
                // IN_ISDIR marks a subfolder. The walk has to open both, so neither counts.
                if (event.len > 0 && (event.mask & IN_ISDIR) == 0) {
                    for (const auto& [watch, folder] : m_folders) {
                        if (watch == event.wd) {
                            opened.push_back(folder + "/" + name);
                        }
                    }
                }
                // Events vary in size: a 16-byte header, then len bytes of name including its null
                // padding. With len 16 the next event starts 32 bytes further on.
                at += sizeof event + event.len;
            }
        }
    }

private:
    int m_fd;
    std::vector<std::pair<int, std::string>> m_folders;
};

// One tree of every kind, built once for the suite and scanned by each test.
class TrelinScanOnHostileTrees : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_tmp = std::make_unique<testing::TempDir>();
        // Open to other users, who must be able to reach the tree and the database.
        ::chmod(s_tmp->path().c_str(), 0755);
        s_tmp->makeFolder("scan");
        s_tmp->makeFolder("home");
        s_tmp->write("program/Trelin.db", databaseText(hostileDatabase()));
        // root() reads s_tmp, and the scan folder must already exist here.
        s_kinds = std::make_unique<AllKinds>(buildAllKinds(root()));
    }
    static void TearDownTestSuite() {
        // Failed() covers the whole test program, not just this suite. The removal comes before
        // s_tmp is reset because root() still needs it.
        if (!::testing::UnitTest::GetInstance()->Failed()) {
            removeTree(root());
        }
        s_kinds.reset();
        s_tmp.reset();
    }

    static std::string root() { return *s_tmp / "scan"; }

    // `state`: the state folder of the user the scan runs as, where its record goes.
    static testing::RunResult scan(const std::string& program, std::vector<std::string> arguments,
                                   const std::string& state = *s_tmp / "state") {
        // These go after the caller's arguments, so when the program is setpriv they land behind
        // the scanner's path and reach the scanner, not setpriv.
        arguments.insert(arguments.end(), {"--database", *s_tmp / "program/Trelin.db", root()});
        testing::RunOptions options;
        options.program = program;
        options.environment = {{"HOME", *s_tmp / "home"}, {"XDG_STATE_HOME", state}};
        return testing::runScan(arguments, options);
    }

    // The run ended as a complete scan of the whole tree with exactly the expected rows.
    static void expectCompleteRun(const testing::RunResult& run, const Expectation& expected) {
        // A failed ASSERT leaves only this helper; the calling test still goes on to check the
        // opened files.
        ASSERT_TRUE(run.exited) << "ended by signal " << run.signal << "\n" << run.err;
        EXPECT_EQ(run.exitCode, 1);
        // One line for each entry it could not read, and nothing else: no warning, no
        // sanitizer report.
        auto errors = testing::linesOf(run.err);
        std::sort(errors.begin(), errors.end());
        std::vector<std::string> wantedErrors;
        for (const auto& path : expected.unreadable) {
            wantedErrors.push_back("trelin-scan: " + printed(path) +
                                   ": tidak dapat dibaca, akses ditolak");
        }
        // The set is ordered by raw path, and escaping can change that order: a tab sorts before
        // "A", but the backslash that replaces it sorts after. Both lists are therefore sorted in
        // printed form.
        std::sort(wantedErrors.begin(), wantedErrors.end());
        EXPECT_EQ(errors, wantedErrors);
        const auto lines = testing::linesOf(run.out);
        // The last five lines are the summary and all lines before them are rows. With fewer than
        // five, the iterator arithmetic below would run off the front.
        ASSERT_GE(lines.size(), 5u) << run.out;
        const std::vector<std::string> summary(lines.end() - 5, lines.end());
        const auto count = std::to_string(expected.entries);
        EXPECT_EQ(summary[0], "File Diperiksa : " + count);
        EXPECT_EQ(summary[1], "Total File : " + count);
        EXPECT_EQ(summary[2], "Virus Ditemukan : " + std::to_string(expected.detections.size()));
        // With three unreadable entries the status must end in " 3 tidak dapat dibaca."; with
        // none, nothing is appended.
        EXPECT_EQ(summary[4], completeStatus(expected.detections.size()) +
                                  (expected.unreadable.empty()
                                       ? std::string()
                                       : " " + std::to_string(expected.unreadable.size()) +
                                             " tidak dapat dibaca."));

        std::vector<std::pair<std::string, std::string>> rows;
        for (auto line = lines.begin(); line != lines.end() - 5; ++line) {
            // A row is the virus name, a tab, the path, a tab and the rest. If there is no tab at
            // all, nameEnd + 1 wraps to 0 and the second search fails too, so the one assertion
            // covers both cases.
            const auto nameEnd = line->find('\t');
            const auto pathEnd = line->find('\t', nameEnd + 1);
            ASSERT_NE(pathEnd, std::string::npos) << *line;
            rows.emplace_back(line->substr(nameEnd + 1, pathEnd - nameEnd - 1),
                              line->substr(0, nameEnd));
        }
        std::vector<std::pair<std::string, std::string>> wanted;
        for (const auto& [path, name] : expected.detections) {
            wanted.emplace_back(printed(path), name);
        }
        // The order in which the scan reports files does not matter, but duplicates do: a file
        // reported twice makes the sizes differ.
        std::sort(rows.begin(), rows.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(rows.size(), wanted.size());
        // Stopping at the shorter list still shows the first differing rows when the sizes differ,
        // without reading past an end.
        for (std::size_t i = 0; i < std::min(rows.size(), wanted.size()); ++i) {
            EXPECT_EQ(rows[i], wanted[i]) << "row " << i << ": " << shown(rows[i].first);
        }
    }

    static void expectOnlyRegularFilesOpened(const OpenWatch& watch, const Expectation& expected) {
        for (const auto& opened : watch.openedEntries()) {
            // Paths are compared as text, so the watched folders must be spelled exactly as in the
            // expected regular paths, without a trailing slash.
            EXPECT_TRUE(expected.regular.contains(opened))
                << "opened what is no regular file: " << shown(opened);
        }
    }

    static std::unique_ptr<testing::TempDir> s_tmp;
    static std::unique_ptr<AllKinds> s_kinds;
};

std::unique_ptr<testing::TempDir> TrelinScanOnHostileTrees::s_tmp;
std::unique_ptr<AllKinds> TrelinScanOnHostileTrees::s_kinds;

TEST_F(TrelinScanOnHostileTrees, FinishesCountsEveryEntryAndFindsExactlyTheListedFiles) {
    // The watch starts after the suite has built the tree, so opens made while building are not
    // held against the scan.
    const OpenWatch watch(s_kinds->asRoot.specialFolders);
    ASSERT_TRUE(watch.watching()) << "inotify: " << std::strerror(errno);

    expectCompleteRun(scan(testing::scannerPath(), {}), s_kinds->asRoot);
    expectOnlyRegularFilesOpened(watch, s_kinds->asRoot);
}

TEST_F(TrelinScanOnHostileTrees, AsAnUnprivilegedUserScansWhatItCanListAndReadsNothingElse) {
    std::string why;
    const auto user = unprivilegedUser(why);
    if (!user) {
        GTEST_SKIP() << why;
    }
    std::string setpriv;
    for (const char* candidate : {"/usr/bin/setpriv", "/bin/setpriv"}) {
        if (::access(candidate, X_OK) == 0) {
            setpriv = candidate;
            break;
        }
    }
    if (setpriv.empty()) {
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    }
    // The check runs as the user itself, because root's own check would pass even where a closed
    // parent folder stops the user.
    if (!userMayAccess(*user, testing::scannerPath(), X_OK)) {
        GTEST_SKIP() << "the user \"nobody\" may not run " << testing::scannerPath()
                     << " (a folder above it is closed to other users)";
    }
    const OpenWatch watch(s_kinds->asUser.specialFolders);
    // A state folder of the user's own, as any user has: the scan's record goes there.
    const std::string state = *s_tmp / "state-of-user";
    ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    // Root made the folder with mode 0700, so until ownership passes to the user the scan could
    // not write its record there.
    ASSERT_EQ(::chown(state.c_str(), user->uid, user->gid), 0);

    // setpriv replaces itself with the scanner after switching ids, so the exit code and output
    // checked are the scanner's. Clearing the groups matters because root's supplementary groups
    // could open files the expectation lists as unreadable.
    expectCompleteRun(
        scan(setpriv,
             {"--reuid=" + std::to_string(user->uid), "--regid=" + std::to_string(user->gid),
              "--clear-groups", "--", testing::scannerPath()},
             state),
        s_kinds->asUser);
    expectOnlyRegularFilesOpened(watch, s_kinds->asUser);
}

} // namespace
} // namespace trelin::hostile
