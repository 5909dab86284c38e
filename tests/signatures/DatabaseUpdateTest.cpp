// Installing a new signature database into the user's signature folder, and undoing it: every
// refusal leaves the database in use exactly as it was, the bytes installed are the bytes
// verified, and a process killed at any step of the write leaves one database whole.

#include "signatures/DatabaseUpdate.h"

#include "platform/NativeServices.h"
#include "platform/StepProbe.h"
#include "signatures/DatabaseLocation.h"
#include "signatures/SignatureDatabase.h"
#include "support/MinisignSigner.h"
#include "support/TempDir.h"

#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include "support/StepKill.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace trelin::signatures {
namespace {

namespace fs = std::filesystem;
using testing::MinisignSigner;
using testing::TempDir;

const std::string Shipped =
    "Versi:2026121901\n6851CF3C:Eicar.Bawaan\n1A2B:Tetap\n3C3C:Dibuang\nSelesai:Selesai\n";
const std::string Newer = "Versi:2026121905\n6851CF3C:Eicar.Baru\n1A2B:Tetap\nFFFF:"
                          "Ditambah\nSelesai:Selesai\n";

// Every entry of a folder with its bytes ("<folder>" for a subfolder); none for a missing one.
std::map<std::string, std::string> contentsOf(const std::string& folder) {
    std::map<std::string, std::string> contents;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(testing::nativePath(folder), error)) {
        const auto name = entry.path().filename().string();
        contents[name] = entry.is_directory()
                             ? "<folder>"
                             : trelin::testing::readFileBytes(entry.path().string());
    }
    return contents;
}

// A program's data folder with the shipped database and the key file, and a user's folder.
class DatabaseUpdate : public ::testing::Test {
protected:
    DatabaseUpdate() {
        dir.write("program/Trelin.db", Shipped);
        dir.write("program/trelin.pub", signer.publicKeyText());
    }

    DatabaseUpdater updater() { return {files, {dir / "program"}, dir / "user/trelin"}; }
    std::string userFolder() const { return dir / "user/trelin"; }
    std::string userDatabase() const { return dir / "user/trelin/Trelin.db"; }

    // Writes a new database and, unless told not to, its signature by `by`.
    std::string offer(const std::string& content, const MinisignSigner* by = nullptr,
                      std::string_view name = "new.db") {
        const auto path = dir.write(name, content);
        if (by != nullptr) {
            dir.write(std::string(name) + ".minisig", by->sign(content));
        }
        return path;
    }

    // The database every front end would use now: its path and what it names EICAR.
    std::pair<std::string, std::string> inUse() {
        const auto location = DatabaseLocation::chosen(files, {dir / "program"}, userFolder());
        SignatureDatabase database(files, location);
        EXPECT_EQ(location.judge(files, database), DatabaseProblem::None);
        return {location.path(), database.lookup(0x6851CF3C).value_or("?")};
    }

    TempDir dir;
    MinisignSigner signer;
    platform::NativeFileSystem files;
};

TEST_F(DatabaseUpdate, ASignedNewerDatabaseIsInstalledWithWhatItChanges) {
    const auto outcome = updater().install(offer(Newer, &signer), true);

    ASSERT_EQ(outcome.refusal, UpdateRefusal::None) << outcome.path;
    EXPECT_TRUE(outcome.verified);
    EXPECT_EQ(outcome.keyId, keyIdText(signer.keyId()));
    EXPECT_EQ(outcome.version, 2026121905u);
    EXPECT_EQ(outcome.versionInUse, 2026121901u);
    EXPECT_EQ(outcome.pathInUse, dir / "program/Trelin.db");
    EXPECT_EQ(outcome.installedPath, userDatabase());
    EXPECT_EQ(trelin::testing::readFileBytes(userDatabase()), Newer);
    EXPECT_EQ(inUse(), std::make_pair(userDatabase(), std::string("Eicar.Baru")));

    ASSERT_EQ(outcome.changes.added.size(), 1u);
    EXPECT_EQ(outcome.changes.added[0].key, "FFFF");
    ASSERT_EQ(outcome.changes.removed.size(), 1u);
    EXPECT_EQ(outcome.changes.removed[0].name, "Dibuang");
    ASSERT_EQ(outcome.changes.renamed.size(), 1u);
    EXPECT_EQ(outcome.changes.renamed[0].oldName, "Eicar.Bawaan");
    EXPECT_EQ(outcome.changes.renamed[0].name, "Eicar.Baru");
    // The shipped one was in use: there is nothing of the user's to keep.
    EXPECT_FALSE(fs::exists(testing::nativePath(dir / "user/trelin/Trelin-sebelumnya.db")));
}

// Each way an offered database can fail leaves the user's folder and the choice as they were.
TEST_F(DatabaseUpdate, EveryRefusalLeavesTheDatabaseInUseExactlyAsItWas) {
    // The user's folder holds an earlier update, which serves.
    const std::string earlier = "Versi:2026121903\n6851CF3C:Eicar.Pengguna\nSelesai:Selesai\n";
    ASSERT_EQ(updater().install(offer(earlier, &signer, "earlier.db"), true).refusal,
              UpdateRefusal::None);
    const auto folderBefore = contentsOf(userFolder());
    const auto inUseBefore = inUse();
    ASSERT_EQ(inUseBefore.second, "Eicar.Pengguna");

    const MinisignSigner stranger;
    const MinisignSigner impostor(signer.keyId()); // the same key id, another key
    std::string flipped = Newer;
    flipped[20] ^= 0x01;

    struct Case {
        const char* label;
        std::function<std::string()> offered; // writes the files, returns the database's path
        UpdateRefusal refusal;
        bool checkSignature = true;
    };
    const Case cases[] = {
        {"a byte of the file flipped after signing",
         [&] {
             const auto path = offer(Newer, &signer);
             dir.write("new.db", flipped);
             return path;
         },
         UpdateRefusal::BadSignature},
        {"a byte of the signature flipped",
         [&] {
             const auto path = offer(Newer, &signer);
             auto signature = trelin::testing::readFileBytes(path + ".minisig");
             const auto line = signature.find('\n') + 1;
             signature[line + 20] = signature[line + 20] == 'A' ? 'B' : 'A';
             dir.write("new.db.minisig", signature);
             return path;
         },
         UpdateRefusal::BadSignature},
        {"signed by a key trelin.pub does not list", [&] { return offer(Newer, &stranger); },
         UpdateRefusal::UnknownKey},
        {"signed by another key with the listed key's id", [&] { return offer(Newer, &impostor); },
         UpdateRefusal::BadSignature},
        {"no signature", [&] { return offer(Newer); }, UpdateRefusal::SignatureMissing},
        {"a signature that is none",
         [&] {
             const auto path = offer(Newer);
             dir.write("new.db.minisig", "untrusted comment: x\nbukan base64\n");
             return path;
         },
         UpdateRefusal::SignatureMalformed},
        {"the version in use", [&] { return offer(earlier, &signer); }, UpdateRefusal::NotNewer},
        {"an older version, newer than the shipped one",
         [&] { return offer("Versi:2026121902\n6851CF3C:Lama\nSelesai:Selesai\n", &signer); },
         UpdateRefusal::NotNewer},
        {"no version line",
         [&] { return offer("6851CF3C:Tanpa.Versi\nSelesai:Selesai\n", &signer); },
         UpdateRefusal::NotNewer},
        {"a line without a colon",
         [&] {
             return offer("Versi:2026121909\n6851CF3C:A\nrusak\nFFFF:B\nSelesai:Selesai\n",
                          &signer);
         },
         UpdateRefusal::FileDamaged},
        {"no end line", [&] { return offer("Versi:2026121909\n6851CF3C:A\n", &signer); },
         UpdateRefusal::FileDamaged},
        {"a bad version line",
         [&] { return offer("Versi:20261219\n6851CF3C:A\nSelesai:Selesai\n", &signer); },
         UpdateRefusal::FileDamaged},
        {"no such file", [&] { return dir / "missing.db"; }, UpdateRefusal::FileMissing},
        {"a folder", [&] { return dir.makeFolder("a-folder.db"); }, UpdateRefusal::FileUnreadable},
        {"damaged, unchecked too", [&] { return offer("Versi:2026121909\n6851CF3C:A\n"); },
         UpdateRefusal::FileDamaged, false},
        {"older, unchecked too",
         [&] { return offer("Versi:2026121902\n6851CF3C:A\nSelesai:Selesai\n"); },
         UpdateRefusal::NotNewer, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto outcome = updater().install(c.offered(), c.checkSignature);
        EXPECT_EQ(outcome.refusal, c.refusal) << outcome.path;
        EXPECT_EQ(contentsOf(userFolder()), folderBefore);
        EXPECT_EQ(inUse(), inUseBefore);
        fs::remove(testing::nativePath(dir / "new.db.minisig"));
    }
}

TEST_F(DatabaseUpdate, TheDamageAndTheVersionsInUseAreToldForTheMessage) {
    const auto damaged = updater().install(
        offer("Versi:2026121909\n6851CF3C:A\nrusak\nSelesai:Selesai\n", &signer), true);
    ASSERT_EQ(damaged.refusal, UpdateRefusal::FileDamaged);
    ASSERT_TRUE(damaged.damage);
    EXPECT_EQ(damaged.damage->kind, DatabaseDamage::Kind::UnitWithoutColon);
    EXPECT_EQ(damaged.damage->line, 3u);

    const auto older =
        updater().install(offer("Versi:2026121900\n6851CF3C:A\nSelesai:Selesai\n", &signer), true);
    ASSERT_EQ(older.refusal, UpdateRefusal::NotNewer);
    EXPECT_EQ(older.version, 2026121900u);
    EXPECT_EQ(older.versionInUse, 2026121901u);
    EXPECT_EQ(older.pathInUse, dir / "program/Trelin.db");
}

TEST_F(DatabaseUpdate, KeyFileFaultsRefuseEvenASoundSignature) {
    const auto path = offer(Newer, &signer);
    struct Case {
        const char* label;
        std::optional<std::string> keys; // nothing: no trelin.pub
        UpdateRefusal refusal;
        std::size_t line;
    };
    const Case cases[] = {
        {"no key file", std::nullopt, UpdateRefusal::KeysMissing, 0},
        {"an empty key file", "", UpdateRefusal::KeysDamaged, 0},
        {"a line that is no key", signer.publicKeyText() + "bukan kunci\n",
         UpdateRefusal::KeysDamaged, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(testing::nativePath(dir / "program/trelin.pub"));
        if (c.keys) {
            dir.write("program/trelin.pub", *c.keys);
        }
        const auto outcome = updater().install(path, true);
        EXPECT_EQ(outcome.refusal, c.refusal);
        EXPECT_EQ(outcome.keyLine, c.line);
        EXPECT_FALSE(fs::exists(testing::nativePath(userDatabase())));
    }
    // Without a check the key file does not matter; a warning is the front end's to give.
    const auto unchecked = updater().install(path, false);
    EXPECT_EQ(unchecked.refusal, UpdateRefusal::None);
    EXPECT_FALSE(unchecked.verified);
    EXPECT_EQ(trelin::testing::readFileBytes(userDatabase()), Newer);
}

TEST_F(DatabaseUpdate, EachUndoStepsBackOneDatabaseToTheShippedOne) {
    const std::string first = "Versi:2026121902\n6851CF3C:Pertama\nSelesai:Selesai\n";
    const std::string second = "Versi:2026121903\n6851CF3C:Kedua\nSelesai:Selesai\n";
    ASSERT_EQ(updater().install(offer(first, &signer, "1.db"), true).refusal, UpdateRefusal::None);
    ASSERT_EQ(updater().install(offer(second, &signer, "2.db"), true).refusal, UpdateRefusal::None);
    EXPECT_EQ(trelin::testing::readFileBytes(dir / "user/trelin/Trelin-sebelumnya.db"), first);
    EXPECT_EQ(inUse().second, "Kedua");

    auto undone = updater().rollBack();
    EXPECT_EQ(undone.result, RollbackResult::PreviousRestored);
    EXPECT_EQ(undone.version, 2026121902u);
    EXPECT_EQ(inUse().second, "Pertama");
    EXPECT_FALSE(fs::exists(testing::nativePath(dir / "user/trelin/Trelin-sebelumnya.db")));

    undone = updater().rollBack();
    EXPECT_EQ(undone.result, RollbackResult::ShippedAgain);
    EXPECT_EQ(inUse(), std::make_pair(dir / "program/Trelin.db", std::string("Eicar.Bawaan")));

    EXPECT_EQ(updater().rollBack().result, RollbackResult::NothingToUndo);
    EXPECT_EQ(inUse().second, "Eicar.Bawaan");
}

TEST_F(DatabaseUpdate, AnUpdateOverNoUserDatabaseForgetsAStalePrevious) {
    // Left by an update long undone by hand: undoing the new one must not bring it back.
    dir.write("user/trelin/Trelin-sebelumnya.db",
              "Versi:2020010101\n6851CF3C:Basi\nSelesai:Selesai\n");
    ASSERT_EQ(updater().install(offer(Newer, &signer), true).refusal, UpdateRefusal::None);
    EXPECT_EQ(updater().rollBack().result, RollbackResult::ShippedAgain);
    EXPECT_EQ(inUse().second, "Eicar.Bawaan");
}

TEST_F(DatabaseUpdate, NoUserFolderToNameRefusesBothCommands) {
    DatabaseUpdater withoutFolder(files, {dir / "program"}, "");
    EXPECT_EQ(withoutFolder.install(offer(Newer, &signer), true).refusal,
              UpdateRefusal::NoUserFolder);
    EXPECT_EQ(withoutFolder.rollBack().result, RollbackResult::NoUserFolder);
}

#ifndef _WIN32
TEST_F(DatabaseUpdate, AUserFolderThatIsALinkReceivesNothing) {
    const auto elsewhere = dir.makeFolder("elsewhere");
    fs::create_directories(dir / "user");
    fs::create_directory_symlink(elsewhere, userFolder());
    EXPECT_EQ(updater().install(offer(Newer, &signer), true).refusal, UpdateRefusal::FolderRefused);
    EXPECT_EQ(updater().rollBack().result, RollbackResult::FolderRefused);
    EXPECT_TRUE(contentsOf(elsewhere).empty());
}

TEST_F(DatabaseUpdate, TheFolderIsMadePrivateWithTheFoldersAboveIt) {
    ASSERT_EQ(updater().install(offer(Newer, &signer), true).refusal, UpdateRefusal::None);
    const auto mode = fs::status(userFolder()).permissions();
    EXPECT_EQ(mode & fs::perms::all, fs::perms::owner_all);
}

// Kills the process at each step an install passes, counted by a first run.
using testing::killAtStep;
using testing::recordStep;
using testing::stepsLeft;
using testing::stepsSeen;

TEST_F(DatabaseUpdate, KilledAtAnyStepOfTheWriteOneDatabaseServesWhole) {
    const std::string earlier = "Versi:2026121903\n6851CF3C:Eicar.Pengguna\nSelesai:Selesai\n";
    const auto reset = [&] {
        fs::remove_all(dir / "user");
        ASSERT_EQ(updater().install(offer(earlier, &signer, "earlier.db"), true).refusal,
                  UpdateRefusal::None);
    };
    const auto path = offer(Newer, &signer);
    reset();
    stepsSeen.clear();
    platform::setStepProbe(recordStep);
    const auto outcome = updater().install(path, true);
    platform::setStepProbe(nullptr);
    ASSERT_EQ(outcome.refusal, UpdateRefusal::None);
    ASSERT_THAT(stepsSeen, ::testing::Contains("update:previousKept"));
    ASSERT_THAT(stepsSeen, ::testing::Contains("update:installed"));

    for (std::size_t stop = 1; stop <= stepsSeen.size(); ++stop) {
        SCOPED_TRACE("killed at " + stepsSeen[stop - 1]);
        reset();
        const pid_t child = ::fork();
        if (child == 0) {
            stepsLeft = static_cast<int>(stop);
            platform::setStepProbe(killAtStep);
            platform::NativeFileSystem childFiles;
            DatabaseUpdater(childFiles, {dir / "program"}, userFolder()).install(path, true);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const auto database = trelin::testing::readFileBytes(userDatabase());
        EXPECT_TRUE(database == earlier || database == Newer) << database;
        EXPECT_THAT(inUse().second, ::testing::AnyOf("Eicar.Pengguna", "Eicar.Baru"));
        // Nothing half-written stays beside them: only the databases and the lock.
        for (const auto& [name, content] : contentsOf(userFolder())) {
            EXPECT_THAT(name,
                        ::testing::AnyOf("Trelin.db", "Trelin-sebelumnya.db", "Trelin.kunci"));
        }
        // The next install finishes what was cut off, or says it is done.
        const auto again = updater().install(path, true);
        EXPECT_TRUE(again.refusal == UpdateRefusal::None ||
                    (again.refusal == UpdateRefusal::NotNewer && database == Newer));
        EXPECT_EQ(trelin::testing::readFileBytes(userDatabase()), Newer);
    }
}
#endif

} // namespace
} // namespace trelin::signatures
