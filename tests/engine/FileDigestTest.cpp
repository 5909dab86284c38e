#include "engine/FileDigest.h"

#include "EngineHarness.h"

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

} // namespace
} // namespace trelin::enginetest
