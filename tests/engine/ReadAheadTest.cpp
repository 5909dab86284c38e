#include "engine/ReadAhead.h"

#include "EngineHarness.h"
#include "platform/Digests.h"
#include "support/Deadline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace trelin::enginetest {
namespace {

using namespace std::chrono_literals;

// --- The read-ahead on its own, over a folder of made-up files -----------------------------

class MemoryFile final : public platform::InputFile {
public:
    MemoryFile(std::string content, std::function<void()> onRead, bool waits = false)
        : m_content(std::move(content)), m_onRead(std::move(onRead)), m_waits(waits) {}
    std::uint64_t length() const override { return m_content.size(); }
    bool waitedForStorage() const override { return m_waits; }
    std::optional<std::size_t> read(std::span<std::byte> into) override {
        m_onRead();
        const std::size_t count = std::min(into.size(), m_content.size() - m_at);
        std::memcpy(into.data(), m_content.data() + m_at, count);
        m_at += count;
        return count;
    }

private:
    std::string m_content;
    std::function<void()> m_onRead;
    bool m_waits;
    std::size_t m_at = 0;
};

// A folder of `count` files named n000.exe, n001.exe, ... whose contents tell them apart. It
// records which thread opened each and how far ahead of the walk it was, and lets a test slow
// down or fail opens.
class MadeUpFolder final : public platform::OpenFolder {
public:
    explicit MadeUpFolder(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "n%03zu.exe", i);
            entries.push_back({name, platform::EntryKind::RegularFile});
        }
        listing = platform::FolderListing(entries);
    }

    static std::string contentOf(std::size_t index) {
        std::string content(100 + index * 37, static_cast<char>('a' + index % 26));
        if (index % 9 == 4) {
            content.replace(10, virusRow(1 + index % 6).pattern.size(),
                            virusRow(1 + index % 6).pattern);
        }
        return content;
    }

    std::optional<std::vector<platform::FolderEntry>> list(unsigned) override { return entries; }
    std::unique_ptr<platform::InputFile> openRegularFile(const std::string& name) override {
        use();
        const std::size_t index = indexOf(name);
        const bool onWalk = std::this_thread::get_id() == walkThread;
        (onWalk ? walkOpens : helperOpens).fetch_add(1);
        {
            const std::lock_guard lock(m_mutex);
            const std::size_t walkAt = taking.load();
            maxLead = std::max(maxLead, index > walkAt ? index - walkAt : 0);
        }
        if (!onWalk) {
            const std::lock_guard lock(m_mutex);
            helperThreads.insert(std::this_thread::get_id());
        }
        if (!onWalk && helperOpenDelay > 0ms) {
            std::this_thread::sleep_for(helperOpenDelay);
        }
        if (name == failingName) {
            throw std::runtime_error("cannot open " + name);
        }
        use(); // a folder left while this open was under way would be caught here
        return std::make_unique<MemoryFile>(
            contentOf(index), [this] { use(); }, waitsForStorage);
    }
    std::optional<platform::PathInfo> pathInfo(const std::string&) override {
        use();
        return std::nullopt;
    }
    bool allowsConcurrentReads() const override { return true; }

    // How many helpers have opened a file of it so far, while they may still be at it.
    std::size_t helpersSeen() {
        const std::lock_guard lock(m_mutex);
        return helperThreads.size();
    }

    // Marks the folder as gone: any use from then on is a fault.
    void leave() { gone.store(true); }

    std::vector<platform::FolderEntry> entries;
    platform::FolderListing listing; // the same entries, as a walk holds them
    std::thread::id walkThread = std::this_thread::get_id();
    std::atomic<std::size_t> taking{0}; // the index the walk asks for next
    std::atomic<int> walkOpens{0};
    std::atomic<int> helperOpens{0};
    std::atomic<bool> gone{false};
    std::atomic<bool> usedAfterLeaving{false};
    std::chrono::milliseconds helperOpenDelay{0};
    std::string failingName;
    bool waitsForStorage = false; // what its files say of their reads
    std::size_t maxLead = 0;
    std::set<std::thread::id> helperThreads; // the helpers that opened a file of it

private:
    static std::size_t indexOf(const std::string& name) { return std::stoul(name.substr(1, 3)); }
    void use() {
        if (gone.load()) {
            usedAfterLeaving.store(true);
        }
    }

    std::mutex m_mutex;
};

// Waits up to 5 s for `done`; a test that needs it then fails on its own assertions.
template <typename Condition> void waitFor(Condition done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
        std::this_thread::sleep_for(1ms);
    }
}

void expectSameDigest(const engine::FileDigest& got, const engine::FileDigest& want) {
    EXPECT_EQ(got.length, want.length);
    EXPECT_EQ(got.readable, want.readable);
    EXPECT_EQ(got.virusRow, want.virusRow);
    EXPECT_EQ(got.crc, want.crc);
}

// The digests of the folder's files as the walk alone makes them; the folder's counts are
// cleared afterwards.
std::vector<engine::FileDigest>
digestsAlone(MadeUpFolder& folder,
             const signatures::HashSignatures& hashes = signatures::noHashSignatures()) {
    engine::FileDigester alone(hashes);
    std::vector<engine::FileDigest> digests;
    for (const auto& entry : folder.entries) {
        digests.push_back(alone.digest(folder, entry));
    }
    folder.walkOpens = 0;
    folder.maxLead = 0;
    return digests;
}

// Every test of the read-ahead ends itself with a failure when a wait never ends.
constexpr auto ReadAheadDeadline = std::chrono::seconds(60);

class ReadAhead : public ::testing::Test {
    testing::Deadline m_deadline{ReadAheadDeadline};
};

TEST_F(ReadAhead, GivesEachDigestAsTheWalkAloneMakesItAndNeverReadsFarAhead) {
    MadeUpFolder folder(300);
    const auto expected = digestsAlone(folder);

    engine::FileDigester walk;
    engine::ReadAhead readAhead(walk);
    readAhead.add(folder, folder.listing);
    waitFor([&] { return folder.helperOpens > 0; });
    for (std::size_t i = 0; i < folder.entries.size(); ++i) {
        SCOPED_TRACE(folder.entries[i].name);
        folder.taking = i;
        expectSameDigest(readAhead.takeNext(), expected[i]);
        std::this_thread::sleep_for(50us); // a walk slower than reading, so the helper runs ahead
    }
    readAhead.leaveFolder();

    EXPECT_GT(folder.helperOpens, 0);
    EXPECT_EQ(folder.walkOpens + folder.helperOpens, 300);
    EXPECT_LE(folder.maxLead, engine::ReadAhead::Lookahead);
    EXPECT_GT(folder.maxLead, 1u);
}

TEST_F(ReadAhead, WalkDigestsLaterFilesItselfWhileTheHelperIsBusy) {
    MadeUpFolder folder(100);
    folder.helperOpenDelay = 5ms;
    engine::FileDigester walk;
    engine::ReadAhead readAhead(walk);
    readAhead.add(folder, folder.listing);
    waitFor([&] { return folder.helperOpens > 0; });
    for (std::size_t i = 0; i < folder.entries.size(); ++i) {
        folder.taking = i;
        EXPECT_EQ(readAhead.takeNext().length, MadeUpFolder::contentOf(i).size());
    }
    readAhead.leaveFolder();

    EXPECT_GT(folder.walkOpens, 0);
    EXPECT_GT(folder.helperOpens, 0);
}

TEST_F(ReadAhead, FailureOfOneFileIsRaisedWhenTheWalkTakesThatFile) {
    MadeUpFolder folder(40);
    folder.failingName = "n010.exe";
    engine::FileDigester walk;
    engine::ReadAhead readAhead(walk);
    readAhead.add(folder, folder.listing);
    for (std::size_t i = 0; i < folder.entries.size(); ++i) {
        SCOPED_TRACE(folder.entries[i].name);
        folder.taking = i;
        if (i == 10) {
            EXPECT_THROW(readAhead.takeNext(), std::runtime_error);
        } else {
            EXPECT_EQ(readAhead.takeNext().length, MadeUpFolder::contentOf(i).size());
        }
    }
}

TEST_F(ReadAhead, ClearWaitsUntilNoHelperUsesTheFolder) {
    for (int round = 0; round < 3; ++round) {
        MadeUpFolder folder(50);
        folder.helperOpenDelay = 20ms;
        engine::FileDigester walk;
        engine::ReadAhead readAhead(walk);
        readAhead.add(folder, folder.listing);
        waitFor([&] { return folder.helperOpens > 0; }); // the helper is inside an open
        readAhead.clear();
        folder.leave();
        std::this_thread::sleep_for(40ms);
        EXPECT_FALSE(folder.usedAfterLeaving);
    }
}

TEST_F(ReadAhead, InFolderEndsItsFolderHoweverItsScopeIsLeft) {
    for (const bool early : {false, true}) {
        SCOPED_TRACE(early ? "left by an exception" : "left at the end");
        MadeUpFolder folder(50);
        folder.helperOpenDelay = 20ms;
        engine::FileDigester walk;
        engine::ReadAhead readAhead(walk);
        try {
            const engine::ReadAhead::InFolder reading(readAhead, folder, folder.listing);
            waitFor([&] { return folder.helperOpens > 0; }); // the helper is inside an open
            folder.taking = 0;
            EXPECT_EQ(readAhead.takeNext().length, MadeUpFolder::contentOf(0).size());
            if (early) {
                throw std::runtime_error("the walk stops");
            }
        } catch (const std::runtime_error&) {
        }
        folder.leave();
        std::this_thread::sleep_for(40ms);
        EXPECT_FALSE(folder.usedAfterLeaving);
    }
}

TEST_F(ReadAhead, ReadsOnIntoTheNextQueuedFolderBeforeTheWalkLeavesOne) {
    MadeUpFolder first(8);
    MadeUpFolder second(30);
    const auto expected = digestsAlone(second);

    engine::FileDigester walk;
    engine::ReadAhead readAhead(walk);
    readAhead.add(first, first.listing);
    readAhead.add(second, second.listing);
    for (std::size_t i = 0; i + 1 < first.entries.size(); ++i) {
        first.taking = i;
        EXPECT_EQ(readAhead.takeNext().length, MadeUpFolder::contentOf(i).size());
    }
    // The walk is still at the first folder's last file, and the second one's are being read.
    waitFor([&] { return second.helperOpens > 0; });
    EXPECT_GT(second.helperOpens, 0);
    EXPECT_TRUE(readAhead.walkingNext(first) == false); // one of its files is taken
    first.taking = first.entries.size() - 1;
    EXPECT_EQ(readAhead.takeNext().length, MadeUpFolder::contentOf(7).size());
    readAhead.leaveFolder();
    first.leave();

    EXPECT_TRUE(readAhead.walkingNext(second));
    for (std::size_t i = 0; i < second.entries.size(); ++i) {
        SCOPED_TRACE(second.entries[i].name);
        second.taking = i;
        expectSameDigest(readAhead.takeNext(), expected[i]);
    }
    readAhead.leaveFolder();
    EXPECT_FALSE(first.usedAfterLeaving);
    EXPECT_EQ(second.walkOpens + second.helperOpens, 30);
}

TEST_F(ReadAhead, LeavingAFolderBeforeItsEndDropsEveryQueuedFolder) {
    for (int round = 0; round < 3; ++round) {
        MadeUpFolder first(40);
        MadeUpFolder second(40);
        first.helperOpenDelay = 10ms;
        second.helperOpenDelay = 10ms;
        first.waitsForStorage = true; // every spare helper reads, in both folders
        second.waitsForStorage = true;
        engine::FileDigester walk;
        engine::ReadAhead readAhead(walk);
        readAhead.add(first, first.listing);
        readAhead.add(second, second.listing);
        first.taking = 0;
        EXPECT_EQ(readAhead.takeNext().length, MadeUpFolder::contentOf(0).size());
        waitFor([&] { return second.helperOpens > 0; }); // helpers are inside opens of both
        readAhead.leaveFolder();                         // the walk was stopped
        first.leave();
        second.leave();
        std::this_thread::sleep_for(30ms);
        EXPECT_FALSE(first.usedAfterLeaving);
        EXPECT_FALSE(second.usedAfterLeaving);

        // The next folder starts from its first file.
        MadeUpFolder third(10);
        readAhead.add(third, third.listing);
        for (std::size_t i = 0; i < third.entries.size(); ++i) {
            third.taking = i;
            EXPECT_EQ(readAhead.takeNext().length, MadeUpFolder::contentOf(i).size());
        }
        readAhead.leaveFolder();
    }
}

TEST_F(ReadAhead, SpareHelpersReadOnlyWhileReadsAreSlow) {
    // A list that names every file, of any length: each needs its MD5.
    signatures::HashSignatures everyFile;
    ASSERT_FALSE(everyFile
                     .add(signatures::HashListKind::Md5,
                          platform::ByteBuffer::holding("00112233445566778899aabbccddeeff:*:Any\n"))
                     .has_value());
    struct Case {
        const char* what;
        bool waits;
        const signatures::HashSignatures& hashes;
        bool spares; // whether the spare helpers join
    };
    const Case cases[] = {
        {"files in memory", false, signatures::noHashSignatures(), false},
        {"reads wait for the storage", true, signatures::noHashSignatures(), true},
        {"files in memory that need whole-file digests", false, everyFile, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MadeUpFolder folder(120);
        folder.waitsForStorage = c.waits;
        folder.helperOpenDelay = 2ms; // reads that take long, so helpers overlap
        engine::FileDigester walk(c.hashes);
        const auto expected = digestsAlone(folder, c.hashes);
        // Processors enough for every helper, whatever the machine that runs the test has.
        engine::ReadAhead readAhead(walk, engine::ReadAhead::DefaultReaders, 16);
        readAhead.add(folder, folder.listing);
        for (std::size_t i = 0; i < folder.entries.size(); ++i) {
            folder.taking = i;
            const auto digest = readAhead.takeNext();
            expectSameDigest(digest, expected[i]);
            EXPECT_EQ(digest.digests, expected[i].digests);
            std::this_thread::sleep_for(1ms);
        }
        readAhead.leaveFolder();
        if (c.spares) {
            EXPECT_GT(folder.helperThreads.size(), 2u);
        } else {
            EXPECT_EQ(folder.helperThreads.size(), 1u);
        }
    }
}

TEST_F(ReadAhead, HelperHeldBackByTheFullRingReadsOnOnceTheWalkFreesSlots) {
    constexpr std::size_t Files = 3 * engine::ReadAhead::Lookahead;
    MadeUpFolder folder(Files);
    const auto expected = digestsAlone(folder);

    engine::FileDigester walk;
    engine::ReadAhead readAhead(walk);
    readAhead.add(folder, folder.listing);
    // The helper stops at the end of the ring...
    waitFor([&] { return folder.helperOpens == static_cast<int>(engine::ReadAhead::Lookahead); });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(folder.helperOpens, static_cast<int>(engine::ReadAhead::Lookahead));
    for (std::size_t i = 0; i < Files; ++i) {
        SCOPED_TRACE(folder.entries[i].name);
        folder.taking = i;
        expectSameDigest(readAhead.takeNext(), expected[i]);
        std::this_thread::sleep_for(50us); // a walk slower than reading
    }
    readAhead.leaveFolder();

    // ...and is woken again as the walk takes files: it reads on past the first ring's files.
    EXPECT_EQ(folder.walkOpens + folder.helperOpens, static_cast<int>(Files));
    EXPECT_GT(folder.helperOpens,
              static_cast<int>(engine::ReadAhead::Lookahead + engine::ReadAhead::WakeBatch));
    EXPECT_LE(folder.maxLead, engine::ReadAhead::Lookahead);
}

TEST_F(ReadAhead, EverySpareHelperJoinsWhenAFolderIsQueuedWhileReadsAreSlow) {
    MadeUpFolder first(20);
    first.waitsForStorage = true; // the spare helpers join
    MadeUpFolder second(200);
    second.waitsForStorage = true;
    second.helperOpenDelay = 3ms; // each helper stays a while at each file
    const auto expected = digestsAlone(second);

    engine::FileDigester walk;
    engine::ReadAhead readAhead(walk);
    readAhead.add(first, first.listing);
    for (std::size_t i = 0; i < first.entries.size(); ++i) {
        first.taking = i;
        EXPECT_EQ(readAhead.takeNext().length, MadeUpFolder::contentOf(i).size());
    }
    readAhead.leaveFolder();
    std::this_thread::sleep_for(20ms); // every helper waits for work

    // One spare is woken with the folder, and each wakes the next while files are claimable.
    readAhead.add(second, second.listing);
    waitFor([&] { return second.helpersSeen() == engine::ReadAhead::DefaultReaders; });
    EXPECT_EQ(second.helpersSeen(), engine::ReadAhead::DefaultReaders);
    for (std::size_t i = 0; i < second.entries.size(); ++i) {
        SCOPED_TRACE(second.entries[i].name);
        second.taking = i;
        expectSameDigest(readAhead.takeNext(), expected[i]);
    }
    readAhead.leaveFolder();
    EXPECT_EQ(second.walkOpens + second.helperOpens, 200);
}

TEST_F(ReadAhead, HelpersThatReadForDigestsAreNoMoreThanTheProcessorsBesideTheWalk) {
    signatures::HashSignatures everyFile;
    ASSERT_FALSE(everyFile
                     .add(signatures::HashListKind::Md5,
                          platform::ByteBuffer::holding("00112233445566778899aabbccddeeff:*:Any\n"))
                     .has_value());
    engine::FileDigester walk(everyFile);
    engine::ReadAhead readAhead(walk, engine::ReadAhead::DefaultReaders, 4);
    // Files in memory that need their MD5: three helpers beside the walk.
    MadeUpFolder digested(120);
    digested.helperOpenDelay = 2ms;
    const auto expected = digestsAlone(digested, everyFile);
    readAhead.add(digested, digested.listing);
    for (std::size_t i = 0; i < digested.entries.size(); ++i) {
        digested.taking = i;
        const auto digest = readAhead.takeNext();
        expectSameDigest(digest, expected[i]);
        EXPECT_EQ(digest.digests, expected[i].digests);
        std::this_thread::sleep_for(1ms);
    }
    readAhead.leaveFolder();
    EXPECT_EQ(digested.helperThreads.size(), 3u);

    // Reads that wait for the storage take every helper, processors or not.
    MadeUpFolder waiting(120);
    waiting.waitsForStorage = true;
    waiting.helperOpenDelay = 2ms;
    readAhead.add(waiting, waiting.listing);
    for (std::size_t i = 0; i < waiting.entries.size(); ++i) {
        waiting.taking = i;
        EXPECT_EQ(readAhead.takeNext().length, MadeUpFolder::contentOf(i).size());
        std::this_thread::sleep_for(1ms);
    }
    readAhead.leaveFolder();
    EXPECT_GT(waiting.helperThreads.size(), 3u);
}

// --- The read-ahead in a scan, over a real tree ---------------------------------------------

class EngineReadAhead : public ::testing::Test, protected ScanHarness {
    testing::Deadline m_deadline{ReadAheadDeadline};

protected:
    struct Outcome {
        std::vector<std::string> rows; // name, path, size and remark
        std::vector<std::string> stopped;
        std::vector<std::string> captions;
    };

    Outcome scanAndRecord(bool readAhead) {
        files.traceFileOpens = !readAhead;
        view.rows.clear();
        stopper.calls.clear();
        scan();
        Outcome outcome;
        for (const auto& row : view.rows) {
            outcome.rows.push_back(row.virusName + "|" + row.path + "|" + std::to_string(row.size) +
                                   "|" + row.remark);
        }
        for (const auto& call : stopper.calls) {
            outcome.stopped.push_back(call.path);
        }
        for (const Control control :
             {Control::FoundCount, Control::ExaminedCount, Control::TotalCount,
              Control::PercentComplete, Control::Status}) {
            outcome.captions.push_back(caption(control));
        }
        return outcome;
    }
};

TEST_F(EngineReadAhead, ScanFindsExactlyWhatTheWalkAloneFinds) {
    std::mt19937 random(7);
    std::vector<DatabaseEntry> listed{{"0", "w32.Kosong"}};
    const std::string extensions[] = {".exe", ".scr", ".dat", ".txt", ".EXE"};
    // More files than the read-ahead may run ahead of the walk, in several folders.
    for (std::size_t i = 0; i < 260; ++i) {
        // Subfolders among the files of "many" too: the read-ahead skips them.
        const std::string folder =
            i < 200 ? (i % 40 == 3 ? "many/f" + std::to_string(i) + "d/" : "many/")
                    : "few/" + std::to_string(i % 3) + "/";
        const std::string name = folder + "f" + std::to_string(i) + extensions[i % 5];
        std::string content(random() % 20000, static_cast<char>('A' + static_cast<int>(i % 26)));
        if (i % 11 == 0) {
            content.clear();
        } else if (i % 7 == 0) {
            const auto& pattern = virusRow(1 + i % 6).pattern;
            content.replace(random() % (content.size() - pattern.size() + 1) / 2, pattern.size(),
                            pattern);
        }
        if (i % 5 == 2) {
            listed.push_back({keyOf(content), "w32.Listed" + std::to_string(i)});
        }
        write(name, content);
    }
    // The size limits.
    tmp.writeSparse("scan/limits/huge.exe", 5'000'000);
    write("limits/cut.exe", contentWith(virusRow(2).pattern, 1'000'000));
    const std::string text = contentWith("text", 700'000);
    write("limits/listed.txt", text);
    listed.push_back({keyOf(text), "w32.Text"});
    write("Karantina/skipped.exe", contentWith(virusRow(1).pattern, 64));
    quarantine = under("Karantina");
#ifndef _WIN32
    std::filesystem::create_symlink(under("limits/cut.exe"), under("many/zlink.exe"));
    ASSERT_EQ(::mkfifo(under("many/pipe.exe").c_str(), 0600), 0);
#endif
    listInDatabase(listed);

    const Outcome alone = scanAndRecord(false);
    // Every regular file that holds bytes, outside the quarantine folder; an empty one may be
    // examined from its length alone.
    ASSERT_GE(files.opened.size(), 263u - 24u);
    ASSERT_LE(files.opened.size(), 263u);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Outcome ahead = scanAndRecord(true);
        EXPECT_EQ(ahead.rows, alone.rows);
        EXPECT_EQ(ahead.stopped, alone.stopped);
        EXPECT_EQ(ahead.captions, alone.captions);
    }
    EXPECT_GT(alone.rows.size(), 60u);
}

TEST_F(EngineReadAhead, WithAHashListForEveryLengthTheScanFindsWhatTheWalkAloneFinds) {
    // Every file needs its MD5, so the spare helpers read; the files lie in many small folders
    // at several depths, more of them than the ring holds, so several folders are listed ahead
    // and the helpers read across their ends.
    std::string list = "00112233445566778899aabbccddeeff:*:Hash.Any\n";
    std::mt19937 random(11);
    for (std::size_t i = 0; i < 2 * engine::ReadAhead::Lookahead + 40; ++i) {
        const std::size_t folder = i / 12;
        const std::string path = "d" + std::to_string(folder % 5) + "/s" + std::to_string(folder) +
                                 (folder % 3 == 0 ? "/deep/" : "/") + "f" + std::to_string(i) +
                                 (i % 4 == 0 ? ".exe" : ".dat");
        std::string content(1 + random() % 30000, static_cast<char>('a' + i % 26));
        content.replace(0, std::min<std::size_t>(content.size(), 8), std::to_string(i));
        if (i % 6 == 1) {
            list += platform::digestText(
                        platform::DigestKind::Md5,
                        platform::digestOf(platform::DigestKind::Md5, bytesOf(content))) +
                    ":" + std::to_string(content.size()) + ":Hash.F" + std::to_string(i) + "\n";
        } else if (i % 9 == 4 && content.size() > 64) {
            content.replace(20, virusRow(2).pattern.size(), virusRow(2).pattern);
        }
        write(path, content);
    }
    ASSERT_FALSE(
        hashes.add(signatures::HashListKind::Md5, platform::ByteBuffer::holding(list)).has_value());

    const Outcome alone = scanAndRecord(false);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const Outcome ahead = scanAndRecord(true);
        EXPECT_EQ(ahead.rows, alone.rows);
        EXPECT_EQ(ahead.captions, alone.captions);
    }
    EXPECT_GT(alone.rows.size(), 90u);

    // Stopped in the middle of a folder, and at a folder's end, with folders listed ahead.
    files.traceFileOpens = false;
    for (const std::size_t stopAt : {std::size_t{100}, std::size_t{300}, std::size_t{301}}) {
        SCOPED_TRACE(stopAt);
        view.onYield = [&] {
            if (caption(Control::ExaminedCount) == std::to_string(stopAt) &&
                caption(Control::ScanButton) == "Stop") {
                requestStop();
            }
        };
        scan();
        EXPECT_TRUE(summary.stopped);
        EXPECT_EQ(summary.examined, stopAt);
        std::vector<std::string> rows;
        for (const auto& row : view.rows) {
            rows.push_back(row.virusName + "|" + row.path + "|" + std::to_string(row.size) + "|" +
                           row.remark);
        }
        ASSERT_LE(rows.size(), alone.rows.size());
        EXPECT_TRUE(std::equal(rows.begin(), rows.end(), alone.rows.begin()));
        view.onYield = nullptr;
    }
}

TEST_F(EngineReadAhead, StopWhileReadsAreInFlightKeepsTheRowsSoFarAndTheNextScanFindsAll) {
    // Two folders of 100: the second is read ahead while the walk is in the first.
    for (int i = 0; i < 200; ++i) {
        write((i < 100 ? "a/f" : "b/f") + std::to_string(1000 + i) + ".exe",
              contentWith(virusRow(1).pattern, 64));
    }
    files.traceFileOpens = false;
    for (const int stopAt : {50, 99, 100, 150}) {
        SCOPED_TRACE(stopAt);
        const std::string at = std::to_string(stopAt);
        view.onYield = [&] {
            if (caption(Control::ExaminedCount) == at && caption(Control::ScanButton) == "Stop") {
                requestStop();
            }
        };
        scan();
        ASSERT_EQ(view.rows.size(), static_cast<std::size_t>(stopAt));
        EXPECT_EQ(view.rows.back().path,
                  under((stopAt <= 100 ? "a/f" : "b/f") + std::to_string(999 + stopAt) + ".exe"));
        EXPECT_EQ(caption(Control::Status), "Proses dihentikan, " + at + " virus ditemukan.");

        view.onYield = nullptr;
        scan();
        EXPECT_EQ(view.rows.size(), 200u);
        EXPECT_EQ(caption(Control::Status), "Pemeriksaan selesai, 200 virus ditemukan.");
    }
}

TEST_F(EngineReadAhead, FilesRemovedWhileTheyAreReadAheadAreNeverCalledUnreadable) {
    std::vector<std::string> kept;
    std::vector<std::string> removed;
    for (int i = 0; i < 200; ++i) {
        const std::string name = (i < 100 ? "a/f" : "b/f") + std::to_string(1000 + i) + ".exe";
        write(name, contentWith(virusRow(1).pattern, 64));
        // Half of the first folder's files after the 30th, and some of the second's: some are
        // read before they go, some after.
        ((i >= 50 && i < 100) || (i >= 100 && i < 150 && i % 2 == 0) ? removed : kept)
            .push_back(under(name));
    }
    files.traceFileOpens = false;
    view.onYield = [&] {
        if (caption(Control::ExaminedCount) == "30") {
            for (const auto& path : removed) {
                std::filesystem::remove(testing::nativePath(path));
            }
        }
    };
    scan();

    EXPECT_TRUE(view.unreadable.empty());
    const auto rows = rowPaths();
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    for (const auto& path : kept) {
        EXPECT_EQ(std::count(rows.begin(), rows.end(), path), 1) << path;
    }
    for (const auto& path : rows) {
        EXPECT_TRUE(std::find(kept.begin(), kept.end(), path) != kept.end() ||
                    std::find(removed.begin(), removed.end(), path) != removed.end())
            << path;
    }
    EXPECT_EQ(caption(Control::Status),
              "Pemeriksaan selesai, " + std::to_string(rows.size()) + " virus ditemukan.");
}

} // namespace
} // namespace trelin::enginetest
