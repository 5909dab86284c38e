// Scans that keep their digests in a store and take them from it: a second scan opens only the
// files changed since the first, and its rows and summary are exactly those of a scan that reads
// every file, whatever the change.

#include "EngineHarness.h"
#include "engine/StoredDigests.h"
#include "support/Joined.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace trelin::enginetest {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;
using trelin::testing::joined;
using trelin::testing::nativePath;

// What one scan gave, every field of every row and of the summary, as text to compare.
struct Outcome {
    std::vector<std::string> rows;
    std::string summary;
    std::vector<std::string> opened;
};

std::string rowText(const view::DetectionRow& row) {
    const auto& stamp = row.stamp;
    return joined(row.virusName, "|", row.path, "|", std::to_string(row.size), "|", row.remark, "|",
                  std::to_string(stamp.device), ":", std::to_string(stamp.inode), ":",
                  std::to_string(stamp.length), ":", std::to_string(stamp.modifiedNs), ":",
                  std::to_string(stamp.changedNs), "|",
                  row.crc ? std::to_string(*row.crc) : std::string("-"), "|", row.archive);
}

std::string summaryText(const engine::ScanSummary& summary) {
    std::string text =
        joined(std::to_string(summary.counted), " counted, ", std::to_string(summary.examined),
               " examined, ", std::to_string(summary.found), " found, ",
               std::to_string(summary.membersExamined), " members, ",
               std::to_string(summary.failedLookups), " failed lookups");
    for (const auto& entry : summary.unreadable) {
        text += joined("; ", entry.path, ": ", entry.reason);
    }
    return text + (summary.stopped ? ", stopped" : "");
}

// Scans the harness's tree with `store` (nothing: every file read, none kept).
Outcome scanWith(ScanHarness& harness, digeststore::DigestStore* store) {
    harness.engine().keepDigestsIn(store);
    harness.files.opened.clear();
    harness.scan();
    Outcome outcome;
    for (const auto& row : harness.view.rows) {
        outcome.rows.push_back(rowText(row));
    }
    outcome.summary = summaryText(harness.summary);
    outcome.opened = harness.files.opened;
    return outcome;
}

// Until the change times of the files written so far are older than a scan's floor
// (platform::changeTimeFloorNow): only then are their digests kept.
void letChangeTimesAge() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
}

// Whether the tree's file system keeps identities a store may trust: elsewhere (wine's NTFS
// may not say so) every file is read, which the untrusted test checks.
bool trustedHere(ScanHarness& harness) {
    const auto folder = harness.files.openFolder(harness.root);
    return folder && folder->keepsTrustedIdentities();
}

// Overwrites `path` in place with `content`, which has its length, as an editor that writes
// into the file would.
void writeInPlace(const std::string& path, const std::string& content) {
    std::fstream file(nativePath(path), std::ios::in | std::ios::out | std::ios::binary);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void writeNew(const std::string& path, const std::string& content) {
    std::ofstream file(nativePath(path), std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Same length, other content: the first is clean, the second listed in the database.
const std::string Clean = contentWith("the clean version", 120);
const std::string Listed = contentWith("the listed version", 120);

struct Change {
    const char* what;
    bool changes; // whether the second scan must read the file again
    // Changes the file `path` (whose hard link outside the tree is `link`) after the first scan.
    void (*apply)(const std::string& path, const std::string& link);
};

TEST(StoredDigestScan, EveryChangeIsReadAgainAndRowsAreThoseOfAFullRead) {
    const Change changes[] = {
        {"unchanged", false, [](const std::string&, const std::string&) {}},
        {"content changed, modification time restored", true,
         [](const std::string& path, const std::string&) {
             const auto modified = fs::last_write_time(nativePath(path));
             writeInPlace(path, Listed);
             fs::last_write_time(nativePath(path), modified);
         }},
        {"replaced by rename", true,
         [](const std::string& path, const std::string&) {
             const auto modified = fs::last_write_time(nativePath(path));
             writeNew(path + ".new", Listed);
             fs::last_write_time(nativePath(path + ".new"), modified);
             fs::rename(nativePath(path + ".new"), nativePath(path));
         }},
        {"hard link written through", true,
         [](const std::string& path, const std::string& link) {
             const auto modified = fs::last_write_time(nativePath(path));
             writeInPlace(link, Listed);
             fs::last_write_time(nativePath(path), modified);
         }},
        {"made read-only", true,
         [](const std::string& path, const std::string&) {
             fs::permissions(nativePath(path), fs::perms::owner_read);
         }},
        {"truncated and grown back to its length", true,
         [](const std::string& path, const std::string&) {
             const auto modified = fs::last_write_time(nativePath(path));
             fs::resize_file(nativePath(path), 0);
             writeInPlace(path, Listed);
             fs::last_write_time(nativePath(path), modified);
         }},
        {"removed and made anew, the inode free to be reused", true,
         [](const std::string& path, const std::string&) {
             const auto modified = fs::last_write_time(nativePath(path));
             fs::remove(nativePath(path));
             writeNew(path, Listed);
             fs::last_write_time(nativePath(path), modified);
         }},
    };
    ScanHarness harness;
    harness.listInDatabase({{keyOf(Listed), "Virus.Ganti"}});
    if (!trustedHere(harness)) {
        GTEST_SKIP() << "the temporary folder's file system keeps no identities to trust";
    }
    std::vector<std::string> paths;
    std::vector<std::string> links;
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        paths.push_back(harness.write(joined("case", std::to_string(i), "/berkas.exe"), Clean));
        links.push_back(harness.tmp / joined("links/", std::to_string(i)));
        harness.tmp.makeFolder("links");
        fs::create_hard_link(nativePath(paths.back()), nativePath(links.back()));
    }
    harness.write("tetap/lain.exe", Clean);
    letChangeTimesAge();

    digeststore::DigestStore store(engine::storedTablesVersion());
    const Outcome first = scanWith(harness, &store);
    EXPECT_EQ(first.opened.size(), paths.size() + 1);
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        changes[i].apply(paths[i], links[i]);
    }
    const Outcome second = scanWith(harness, &store);
    const Outcome full = scanWith(harness, nullptr);

    EXPECT_EQ(second.rows, full.rows);
    EXPECT_EQ(second.summary, full.summary);
    EXPECT_THAT(second.opened, Not(Contains(harness.under("tetap/lain.exe"))));
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(changes[i].what);
        EXPECT_EQ(std::count(second.opened.begin(), second.opened.end(), paths[i]),
                  changes[i].changes ? 1 : 0);
    }
}

// A scan that reads every file still keeps what it read, and later scans take it from there.
TEST(StoredDigestScan, AScanReadingEveryFileRefreshesTheStore) {
    ScanHarness harness;
    if (!trustedHere(harness)) {
        GTEST_SKIP() << "the temporary folder's file system keeps no identities to trust";
    }
    const auto path = harness.write("a.exe", Clean);
    letChangeTimesAge();
    digeststore::DigestStore store(engine::storedTablesVersion());
    harness.engine().keepDigestsIn(&store, false);
    harness.scan();
    harness.scan();
    EXPECT_THAT(harness.files.opened, Contains(path)); // both read it
    EXPECT_EQ(std::count(harness.files.opened.begin(), harness.files.opened.end(), path), 2);
    EXPECT_THAT(scanWith(harness, &store).opened, IsEmpty());
}

// A database that lists a file now which it did not before: the stored checksum is looked up
// in it, and the file is found without being opened.
TEST(StoredDigestScan, ANewDatabaseFindsAStoredFileWithoutReadingIt) {
    ScanHarness harness;
    if (!trustedHere(harness)) {
        GTEST_SKIP() << "the temporary folder's file system keeps no identities to trust";
    }
    const auto path = harness.write("baru/dikenal.exe", Listed);
    harness.write("baru/bersih.exe", Clean);
    letChangeTimesAge();
    digeststore::DigestStore store(engine::storedTablesVersion());
    EXPECT_THAT(scanWith(harness, &store).rows, IsEmpty());

    harness.listInDatabase({{keyOf(Listed), "Virus.Baru"}});
    const Outcome updated = scanWith(harness, &store);
    EXPECT_THAT(updated.opened, IsEmpty());
    ASSERT_EQ(harness.view.rows.size(), 1U);
    EXPECT_EQ(harness.view.rows[0].path, path);
    EXPECT_EQ(harness.view.rows[0].virusName, "Virus.Baru");
    EXPECT_EQ(updated.rows, scanWith(harness, nullptr).rows);
}

// Hash lists loaded after the first scan ask for a digest the store does not hold: the file is
// read again, and only it.
TEST(StoredDigestScan, AHashListAskingForMoreReadsTheFileAgain) {
    ScanHarness harness;
    if (!trustedHere(harness)) {
        GTEST_SKIP() << "the temporary folder's file system keeps no identities to trust";
    }
    const auto path = harness.write("data.bin", Listed);
    harness.write("lain.bin", Clean + "x");
    letChangeTimesAge();
    digeststore::DigestStore store(engine::storedTablesVersion());
    EXPECT_EQ(scanWith(harness, &store).opened.size(), 2U);

    const auto md5 = platform::digestText(
        platform::DigestKind::Md5, platform::digestOf(platform::DigestKind::Md5, bytesOf(Listed)));
    ASSERT_FALSE(harness.hashes
                     .add(signatures::HashListKind::Md5,
                          platform::ByteBuffer::holding(
                              joined(md5, ":", std::to_string(Listed.size()), ":Hash.Baru\n")))
                     .has_value());
    const Outcome second = scanWith(harness, &store);
    EXPECT_EQ(second.opened, std::vector<std::string>{path}); // the other's length is not named
    EXPECT_EQ(second.rows, scanWith(harness, nullptr).rows);
    ASSERT_EQ(harness.view.rows.size(), 1U);
    EXPECT_EQ(harness.view.rows[0].virusName, "Hash.Baru");
}

// Where the file system's identities are not to be trusted, every file is read each time and
// nothing is kept.
TEST(StoredDigestScan, AnUntrustedFileSystemReadsEveryFile) {
    ScanHarness harness;
    harness.files.distrustIdentities = true;
    const auto path = harness.write("a.exe", Clean);
    letChangeTimesAge();
    digeststore::DigestStore store(engine::storedTablesVersion());
    scanWith(harness, &store);
    EXPECT_EQ(store.size(), 0U);
    EXPECT_EQ(scanWith(harness, &store).opened, std::vector<std::string>{path});
}

// A file replaced between the look at its stamp and its opening: the row is that of what was
// read, with the stamp of the file opened, and what is kept is kept under that stamp.
TEST(StoredDigestScan, AFileReplacedBetweenItsStampAndItsReadIsJudgedAsRead) {
    ScanHarness harness;
    harness.listInDatabase({{keyOf(Listed), "Virus.Ganti"}});
    if (!trustedHere(harness)) {
        GTEST_SKIP() << "the temporary folder's file system keeps no identities to trust";
    }
    const auto path = harness.write("a.exe", Clean);
    const auto swapIn = harness.tmp.write("ganti.exe", Listed);
    letChangeTimesAge();
    digeststore::DigestStore store(engine::storedTablesVersion());
    scanWith(harness, &store);

    writeInPlace(path, contentWith("a third version", 120)); // the store holds it no more
    harness.files.beforeOpening = [&](const std::string& opened) {
        if (opened == path) {
            fs::rename(nativePath(swapIn), nativePath(path));
        }
    };
    const Outcome second = scanWith(harness, &store);
    harness.files.beforeOpening = nullptr;
    EXPECT_EQ(second.opened, std::vector<std::string>{path});
    ASSERT_EQ(harness.view.rows.size(), 1U);
    EXPECT_EQ(harness.view.rows[0].virusName, "Virus.Ganti");
    const auto now = harness.files.pathInfo(path);
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(harness.view.rows[0].stamp, now->stamp);
    const auto kept = store.peek(now->stamp);
    if (kept) { // kept only when its change time was old enough
        EXPECT_EQ(kept->contents.crc, harness.view.rows[0].crc);
    }
    EXPECT_EQ(second.rows, scanWith(harness, nullptr).rows);
}

// The read-ahead's helpers look files up and keep what they read from several threads: the
// rows are those of a full read both times, and every file read is kept.
TEST(StoredDigestScan, TheReadAheadsHelpersShareTheStore) {
    ScanHarness harness;
    harness.listInDatabase({{keyOf(Listed), "Virus.Ganti"}});
    if (!trustedHere(harness)) {
        GTEST_SKIP() << "the temporary folder's file system keeps no identities to trust";
    }
    harness.files.traceFileOpens = false; // read ahead on helper threads
    std::size_t files = 0;
    for (int folder = 0; folder < 12; ++folder) {
        for (int file = 0; file < 40; ++file, ++files) {
            harness.write(joined("f", std::to_string(folder), "/", std::to_string(file), ".exe"),
                          file % 13 == 0 ? Listed : contentWith(std::to_string(file), 200));
        }
    }
    letChangeTimesAge();
    digeststore::DigestStore store(engine::storedTablesVersion());
    const Outcome first = scanWith(harness, &store);
    EXPECT_EQ(store.size(), files);
    const Outcome second = scanWith(harness, &store);
    const Outcome full = scanWith(harness, nullptr);
    EXPECT_EQ(first.rows, full.rows);
    EXPECT_EQ(second.rows, full.rows);
    EXPECT_EQ(second.summary, full.summary);
    EXPECT_FALSE(full.rows.empty());
}

} // namespace
} // namespace trelin::enginetest
