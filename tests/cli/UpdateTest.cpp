// trelin-scan --perbarui and --batalkan-pembaruan, run as the real program: a copy of it beside
// a shipped database and a key file of the test's own, XDG_DATA_HOME in the test's folder.

#include "ScanRun.h"
#include "support/MinisignSigner.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using trelin::testing::linesOf;
using trelin::testing::MinisignSigner;
using trelin::testing::RunOptions;
using trelin::testing::runScan;
using trelin::testing::TempDir;

namespace {

// The two databases differ by one change of each kind: 3C3C is dropped, FFFF is added, and
// 6851CF3C keeps its key under a new name. Newer also carries the higher version number, without
// which the update would be refused as not newer.
const std::string Shipped =
    "Versi:2026121901\n6851CF3C:Eicar.Bawaan\n3C3C:Dibuang\nSelesai:Selesai\n";
const std::string Newer = "Versi:2026121905\n6851CF3C:Eicar.Baru\nFFFF:Ditambah\nSelesai:Selesai\n";

class Update : public ::testing::Test {
protected:
    Update() {
        // copy_file does not create missing parent folders, so the program folder has to exist
        // first.
        fs::create_directories(dir / "program");
        fs::copy_file(trelin::testing::scannerPath(), dir / "program/trelin-scan");
        dir.write("program/Trelin.db", Shipped);
        dir.write("program/trelin.pub", signer.publicKeyText());
        options.program = dir / "program/trelin-scan";
        // Installs land in dir/data/trelin because of this, so the tests leave the database of the
        // account running them alone.
        options.environment = {{"XDG_DATA_HOME", dir / "data"}};
    }

    // Writes the database to offer and, given a signer, its signature beside it. A null signer
    // writes no signature but does not remove one left by an earlier call, so a test that offers
    // several in turn has to delete new.db.minisig itself.
    std::string offer(const std::string& content, const MinisignSigner* by) {
        const auto path = dir.write("new.db", content);
        if (by != nullptr) {
            dir.write("new.db.minisig", by->sign(content, "timestamp:1\tfile:new.db"));
        }
        return path;
    }
    std::string userDatabase() const { return dir / "data/trelin/Trelin.db"; }
    // The database a scan would use now, as the program says it.
    std::string inUse() {
        // The exit code is checked with EXPECT because the ASSERT macros need a function returning
        // void. If the program printed nothing, at(0) throws and GoogleTest reports that as a
        // failure.
        const auto shown = runScan({"--versi-database"}, options);
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        return linesOf(shown.out).at(0);
    }

    TempDir dir;
    MinisignSigner signer;
    RunOptions options;
};

TEST_F(Update, ASignedNewerDatabaseIsInstalledAndSaysWhatChanged) {
    const auto result = runScan({"--perbarui", offer(Newer, &signer)}, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_THAT(result.err, IsEmpty());
    // The whole output is compared, in order. The signed comment contains a real tab, and the
    // program is expected to show it as a backslash and a t, so it cannot break up the line.
    EXPECT_THAT(
        linesOf(result.out),
        ElementsAre("Database terpasang: " + userDatabase(),
                    "Versi: 2026121905 (sebelumnya versi 2026121901, " +
                        (dir / "program/Trelin.db") + ")",
                    "Tanda tangan: sah, kunci " + trelin::signatures::keyIdText(signer.keyId()) +
                        " (timestamp:1\\tfile:new.db)",
                    "Perubahan: 1 entri ditambahkan, 1 dihapus, 1 diganti nama", "+ FFFF Ditambah",
                    "- 3C3C Dibuang", "~ 6851CF3C Eicar.Bawaan -> Eicar.Baru"));
    EXPECT_EQ(trelin::testing::readFileBytes(userDatabase()), Newer);
    EXPECT_EQ(inUse(), "Database: " + userDatabase());
}

// Exit code 2 and one line on stderr saying why; the database in use stays.
TEST_F(Update, ARefusedDatabaseExitsWithTwoAndLeavesTheOneInUse) {
    const MinisignSigner stranger;
    // Alters one name and keeps version 2026121905, so this content would still count as newer and
    // the signature is what has to stop it.
    std::string tampered = Newer;
    tampered.replace(tampered.find("Baru"), 4, "Jahat");
    struct Case {
        const char* label;
        std::string content;
        const MinisignSigner* signer;
        bool tamper;
        std::string reason;
    };
    // Each case is wrong in one respect, so the reason printed belongs to that fault. The older
    // and the damaged database are properly signed to get past the signature check; 2026121900 is
    // one below the shipped version, while 2026121909 is newer and fails at its third line, which
    // has no colon.
    const Case cases[] = {
        {"changed after signing", Newer, &signer, true, "tanda tangan tidak cocok: "},
        {"another key", Newer, &stranger, false,
         "ditandatangani dengan kunci " + trelin::signatures::keyIdText(stranger.keyId()) +
             " yang tidak tercantum di " + (dir / "program/trelin.pub")},
        {"unsigned", Newer, nullptr, false,
         "tanda tangan tidak ditemukan: " + (dir / "new.db.minisig")},
        {"older", "Versi:2026121900\n6851CF3C:Lama\nSelesai:Selesai\n", &signer, false,
         "versi 2026121900 tidak lebih baru dari versi 2026121901 yang dipakai (" +
             (dir / "program/Trelin.db") + ")"},
        {"damaged", "Versi:2026121909\n6851CF3C:A\nrusak\nSelesai:Selesai\n", &signer, false,
         "database rusak: " + (dir / "new.db") + ": baris 3 (\"rusak\") tidak memiliki titik dua"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The signature of the case before would otherwise still lie there, and the unsigned case
        // would be refused for a mismatch instead of a missing file. On the first pass there is
        // nothing to remove, which is no error.
        fs::remove(dir / "new.db.minisig");
        const auto path = offer(c.content, c.signer);
        // Has to follow offer(), which signs the original content: the signature stays and the
        // database under it changes.
        if (c.tamper) {
            dir.write("new.db", tampered);
        }
        const auto result = runScan({"--perbarui", path}, options);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_THAT(result.out, IsEmpty());
        ASSERT_EQ(linesOf(result.err).size(), 1u) << result.err;
        EXPECT_THAT(result.err, StartsWith("trelin-scan: pembaruan ditolak: " + c.reason));
        EXPECT_THAT(result.err, HasSubstr("; database yang dipakai tidak berubah\n"));
        EXPECT_FALSE(fs::exists(userDatabase()));
        EXPECT_EQ(inUse(), "Database: " + (dir / "program/Trelin.db"));
    }
}

TEST_F(Update, WithoutASignatureCheckItInstallsWithAWarning) {
    const auto result =
        runScan({"--perbarui", offer(Newer, nullptr), "--tanpa-tanda-tangan"}, options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "trelin-scan: peringatan: tanda tangan tidak diperiksa; database ini "
                          "belum terverifikasi\n");
    EXPECT_THAT(linesOf(result.out), ::testing::Contains("Tanda tangan: tidak diperiksa"));
    EXPECT_EQ(trelin::testing::readFileBytes(userDatabase()), Newer);
}

TEST_F(Update, UndoPutsBackTheDatabaseBeforeThenTheShippedOneThenRefuses) {
    const std::string second = "Versi:2026121907\n6851CF3C:Kedua\nSelesai:Selesai\n";
    ASSERT_EQ(runScan({"--perbarui", offer(Newer, &signer)}, options).exitCode, 0);
    // Each version must exceed the one installed before it: 2026121905 over the shipped
    // 2026121901, then 2026121907 over that. This leaves two steps to undo.
    ASSERT_EQ(runScan({"--perbarui", offer(second, &signer)}, options).exitCode, 0);

    auto result = runScan({"--batalkan-pembaruan"}, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Pembaruan dibatalkan: database sebelumnya (versi 2026121905) "
                          "dipasang kembali: " +
                              userDatabase() + "\n");
    EXPECT_EQ(trelin::testing::readFileBytes(userDatabase()), Newer);

    result = runScan({"--batalkan-pembaruan"}, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Pembaruan dibatalkan: " + userDatabase() +
                              " dihapus; database bawaan dipakai lagi\n");
    EXPECT_EQ(inUse(), "Database: " + (dir / "program/Trelin.db"));

    result = runScan({"--batalkan-pembaruan"}, options);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "trelin-scan: tidak ada pembaruan yang dapat dibatalkan\n");
}

TEST_F(Update, ArgumentsThatDoNotGoTogetherAreRefused) {
    // A correctly signed, newer database, so that a refusal below can come from the arguments
    // alone.
    const auto path = offer(Newer, &signer);
    const std::vector<std::vector<std::string>> commands = {
        {"--perbarui", path, dir.path()},
        {"--tanpa-tanda-tangan", dir.path()},
        {"--perbarui", path, "--batalkan-pembaruan"},
        {"--perbarui", path, "--karantina"},
        {"--perbarui", path, "--database", dir / "program/Trelin.db"},
        {"--batalkan-pembaruan", "--daftar-karantina"},
        {"--perbarui", ""},
    };
    for (const auto& command : commands) {
        // Reads two arguments, so every command in the list needs at least two.
        SCOPED_TRACE(command.at(0) + " " + command.at(1));
        const auto result = runScan(command, options);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_THAT(result.err, StartsWith("trelin-scan: "));
        EXPECT_THAT(result.err, HasSubstr("(lihat --help)"));
    }
    EXPECT_FALSE(fs::exists(userDatabase()));
}

// The signature of the real tool, made with a key pair of its own, is what the program checks.
TEST_F(Update, ADatabaseSignedWithMinisignIsInstalled) {
    const auto secret = dir / "kunci.rahasia";
    const auto publicKey = dir / "program/trelin.pub";
    // The fixture's key goes first because minisign -G does not overwrite an existing key file
    // unless forced. With -W the secret key has no password, so nothing waits for input.
    fs::remove(publicKey);
    const auto make = "minisign -G -W -p '" + publicKey + "' -s '" + secret + "' >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // Offered without a signer, since minisign -S writes new.db.minisig beside the database
    // itself. A machine without minisign fails the ASSERTs on the commands.
    const auto path = offer(Newer, nullptr);
    const auto sign = "minisign -S -s '" + secret + "' -m '" + path + "' >/dev/null";
    ASSERT_EQ(std::system(sign.c_str()), 0);

    const auto result = runScan({"--perbarui", path}, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(trelin::testing::readFileBytes(userDatabase()), Newer);
}

} // namespace
