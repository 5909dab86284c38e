#include "engine/FileDigest.h"

#include "EngineHarness.h"
#include "signatures/Crc32.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace trelin::enginetest {
namespace {

void expectSameDigest(const engine::FileDigest& got, const engine::FileDigest& want) {
    EXPECT_EQ(got.length, want.length);
    // Windows tells the change time only of a file it was not asked to open.
    EXPECT_TRUE(platform::sameVersion(got.stamp, want.stamp));
    EXPECT_EQ(got.plan.searchPatterns, want.plan.searchPatterns);
    EXPECT_EQ(got.plan.checksum, want.plan.checksum);
    EXPECT_EQ(got.readable, want.readable);
    EXPECT_EQ(got.failure.has_value(), want.failure.has_value());
    EXPECT_EQ(got.virusRow, want.virusRow);
    EXPECT_EQ(got.crc, want.crc);
}

// A run of empty files is examined from their lengths alone, without opening them; the digest
// must be the one opening gives, in whatever order the files come.
TEST(FileDigest, EmptyFilesGiveTheSameDigestInAnyOrder) {
    testing::TempDir tmp;
    const std::vector<std::pair<std::string, std::string>> files{
        {"a.exe", ""}, {"b.exe", ""},       {"c.exe", contentWith(virusRow(2).pattern, 300)},
        {"d.txt", ""}, {"e.txt", "listed"}, {"f.exe", ""},
        {"g.scr", ""},
    };
    std::vector<platform::FolderEntry> entries;
    for (const auto& [name, content] : files) {
        tmp.write(name, content);
        entries.push_back({name, platform::EntryKind::RegularFile});
    }
#ifndef _WIN32
    // One that cannot be opened, but for root: empty, it has nothing to read either way.
    ASSERT_EQ(::chmod((tmp / "f.exe").c_str(), 0), 0);
#endif
    platform::NativeFileSystem system;
    auto folder = system.openFolder(tmp.path());
    ASSERT_TRUE(folder);

    std::vector<engine::FileDigest> forward;
    engine::FileDigester first;
    for (const auto& entry : entries) {
        forward.push_back(first.digest(*folder, entry));
    }
    engine::FileDigester second;
    for (std::size_t i = entries.size(); i-- > 0;) {
        SCOPED_TRACE(entries[i].name);
        expectSameDigest(second.digest(*folder, entries[i]), forward[i]);
    }

    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        const auto info = folder->pathInfo(entries[i].name);
        ASSERT_TRUE(info);
        EXPECT_TRUE(platform::sameVersion(forward[i].stamp, info->stamp));
        EXPECT_EQ(forward[i].length, files[i].second.size());
        EXPECT_TRUE(forward[i].readable);
        EXPECT_FALSE(forward[i].failure);
        EXPECT_EQ(forward[i].crc.has_value(), !files[i].second.empty());
    }
    EXPECT_EQ(forward[2].virusRow, 1u);
    EXPECT_TRUE(forward[6].plan.searchPatterns);
    EXPECT_TRUE(forward[6].plan.checksum);
}

// The checksum of a detected file comes from the scan's read, so the quarantine never opens it
// again: also for an executable too large for the checksum detector, when a pattern is found.
TEST(FileDigest, AFileWithABuiltInPatternCarriesItsChecksumAtAnySize) {
    testing::TempDir tmp;
    const std::size_t large = 1024 * 1024; // past the checksum detector's limit
    const auto infected = contentWith(virusRow(2).pattern, large);
    tmp.write("infected.exe", infected);
    tmp.write("clean.exe", std::string(large, 'c'));
    platform::NativeFileSystem system;
    auto folder = system.openFolder(tmp.path());
    ASSERT_TRUE(folder);
    engine::FileDigester digester;
    const auto found = digester.digest(*folder, {"infected.exe", platform::EntryKind::RegularFile});
    EXPECT_FALSE(found.plan.checksum);
    ASSERT_TRUE(found.virusRow.has_value());
    EXPECT_EQ(found.crc, signatures::crc32(std::as_bytes(std::span(infected))));
    const auto clean = digester.digest(*folder, {"clean.exe", platform::EntryKind::RegularFile});
    EXPECT_FALSE(clean.virusRow.has_value());
    EXPECT_FALSE(clean.crc.has_value()) << "no checksum costs a file nothing was found in";
}

} // namespace
} // namespace trelin::enginetest
