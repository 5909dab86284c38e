// The warm-up of a tree's folders and stamps ahead of the walk, over real trees: what it lists
// and stats, what it leaves alone, when it stays alone and stops, and how few folders it holds.

#include "engine/MetadataWarmUp.h"

#include "platform/NativeServices.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace trelin::enginetest {
namespace {

using namespace std::chrono_literals;
using engine::MetadataWarmUp;

// Every answer counts as slow: the tree is cold, every helper joins.
constexpr std::chrono::nanoseconds EverySlow{0};
// No answer counts as slow: the tree is in memory.
constexpr std::chrono::nanoseconds NoneSlow = 1h;

engine::ScanScope excluding(const std::vector<std::string>& patterns) {
    engine::ScanScope scope;
    for (const auto& pattern : patterns) {
        scope.excluded.emplace_back(pattern);
    }
    return scope;
}

// A real folder counted while it is open, and the folders opened from it alike.
class CountedFolder final : public platform::OpenFolder {
public:
    struct Counts {
        std::atomic<int> open{0};
        std::atomic<int> mostOpen{0};
    };

    static std::unique_ptr<platform::OpenFolder> counted(std::unique_ptr<platform::OpenFolder> real,
                                                         Counts& counts) {
        return real ? std::make_unique<CountedFolder>(std::move(real), counts) : nullptr;
    }
    CountedFolder(std::unique_ptr<platform::OpenFolder> real, Counts& counts)
        : m_real(std::move(real)), m_counts(counts) {
        const int open = ++m_counts.open;
        int most = m_counts.mostOpen;
        while (open > most && !m_counts.mostOpen.compare_exchange_weak(most, open)) {
        }
    }
    ~CountedFolder() override { --m_counts.open; }
    CountedFolder(const CountedFolder&) = delete;
    CountedFolder& operator=(const CountedFolder&) = delete;

    std::optional<std::vector<platform::FolderEntry>> list(unsigned mask) override {
        return m_real->list(mask);
    }
    std::optional<platform::FolderListing> listing(unsigned mask) override {
        return m_real->listing(mask);
    }
    std::unique_ptr<platform::InputFile> openRegularFile(const std::string& name) override {
        ADD_FAILURE() << "the warm-up opened the file " << name;
        return m_real->openRegularFile(name);
    }
    std::optional<platform::PathInfo> pathInfo(const std::string& name) override {
        return m_real->pathInfo(name);
    }
    bool allowsConcurrentReads() const override { return m_real->allowsConcurrentReads(); }
    std::unique_ptr<platform::OpenFolder> openSubfolder(const std::string& name) override {
        return counted(m_real->openSubfolder(name), m_counts);
    }
    std::unique_ptr<platform::OpenFolder> openParent() override {
        return counted(m_real->openParent(), m_counts);
    }
    std::optional<platform::FileIdentity> identity() const override { return m_real->identity(); }
    bool keepsTrustedIdentities() const override { return m_real->keepsTrustedIdentities(); }

private:
    std::unique_ptr<platform::OpenFolder> m_real;
    Counts& m_counts;
};

class CountingFileSystem final : public platform::NativeFileSystem {
public:
    std::unique_ptr<platform::OpenFolder> openFolder(const std::string& folder) override {
        return CountedFolder::counted(platform::NativeFileSystem::openFolder(folder), counts);
    }
    CountedFolder::Counts counts;
};

class MetadataWarmUpTest : public ::testing::Test {
protected:
    testing::TempDir tmp;
    std::string root = tmp.makeFolder("tree");
    testing::TempDir outside;
    CountingFileSystem files;

    std::string write(const std::string& relative) {
        return tmp.write("tree/" + relative, "content of " + relative);
    }
    // `folders` folders f0, f1, ... each holding `each` files, named by `fileOf(number)`.
    template <typename FileOf> void writeFolders(int folders, int each, FileOf fileOf) {
        for (int folder = 0; folder < folders; ++folder) {
            for (int file = 0; file < each; ++file) {
                write("f" + std::to_string(folder) + "/" + fileOf(file));
            }
        }
    }
};

// A tree of five folders and seven regular files, with what the walk never opens as a file or
// follows beside them: links to a folder and a file outside, a FIFO.
struct ScopeCase {
    const char* name;
    std::vector<std::string> excluded;
    std::uint64_t folders;
    std::uint64_t files;
};

class MetadataWarmUpScope : public MetadataWarmUpTest,
                            public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(MetadataWarmUpScope, ListsEveryFolderAndStatsEveryRegularFileTheScopeKeeps) {
    write("top.exe");
    write("a/one.exe");
    write("a/two.txt");
    write("a/b/three.exe");
    write("a/b/four.exe");
    write("a/b/five.dll");
    write("a/b/c/six.exe");
    tmp.makeFolder("tree/d");
    for (int i = 0; i < 5; ++i) {
        outside.write("elsewhere/file" + std::to_string(i), "not in the tree");
    }
    ASSERT_EQ(::symlink((outside / "elsewhere").c_str(), (tmp / "tree/a/linked").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "elsewhere/file0").c_str(), (tmp / "tree/d/file").c_str()), 0);
    ASSERT_EQ(::mkfifo((tmp / "tree/a/b/pipe").c_str(), 0600), 0);

    const auto scope = excluding(GetParam().excluded);
    MetadataWarmUp warmUp(files, 4, EverySlow);
    warmUp.start({root}, scope);
    warmUp.finish();

    EXPECT_EQ(warmUp.foldersListed(), GetParam().folders);
    EXPECT_EQ(warmUp.filesStatted(), GetParam().files);
    EXPECT_TRUE(warmUp.wentWide());
    EXPECT_EQ(files.counts.open, 0) << "every folder is closed once it is done";
}

INSTANTIATE_TEST_SUITE_P(Scopes, MetadataWarmUpScope,
                         ::testing::Values(ScopeCase{"everything", {}, 5, 7},
                                           ScopeCase{"aFolderByName", {"b"}, 3, 3},
                                           ScopeCase{"aFolderByPath", {"a/b/c"}, 4, 6},
                                           ScopeCase{"filesByName", {"*.exe"}, 5, 2}),
                         [](const auto& scopeCase) { return std::string(scopeCase.param.name); });

TEST_F(MetadataWarmUpTest, SeveralTreesAndADeepOneAreWarmedWhole) {
    // Deeper than the folders whose stats wait for their turn: those are statted as listed.
    std::string deep;
    for (int level = 0; level < 40; ++level) {
        deep += "level" + std::to_string(level) + "/";
        write(deep + "file.exe");
    }
    const auto second = tmp.makeFolder("second");
    tmp.write("second/x.exe", "x");
    tmp.write("second/y/z.exe", "z");

    MetadataWarmUp warmUp(files, 8, EverySlow);
    warmUp.start({root, second}, {});
    warmUp.finish();

    EXPECT_EQ(warmUp.foldersListed(), 41U + 2U);
    EXPECT_EQ(warmUp.filesStatted(), 40U + 2U);
}

TEST_F(MetadataWarmUpTest, ATreeInMemoryKeepsItAloneAndStopsItSoon) {
    writeFolders(40, 30, [](int file) { return "n" + std::to_string(file) + ".exe"; });

    MetadataWarmUp warmUp(files, 8, NoneSlow);
    warmUp.start({root}, {});
    // Stopped by itself, it closes every folder it held at once, not when the scan ends.
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    while (!(warmUp.idle() && warmUp.filesStatted() > 0) &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(files.counts.open, 0);
    warmUp.finish();

    EXPECT_FALSE(warmUp.wentWide());
    EXPECT_LE(warmUp.filesStatted() + warmUp.foldersListed(),
              MetadataWarmUp::QuickAnswersBeforeStopping);
    EXPECT_LT(warmUp.filesStatted(), 40U * 30U);
}

TEST_F(MetadataWarmUpTest, AWideTreeIsWarmedWithFewFoldersOpenAndAStopEndsItAtOnce) {
    writeFolders(30, 30,
                 [](int subfolder) { return "s" + std::to_string(subfolder) + "/file.exe"; });
    MetadataWarmUp warmUp(files, 8, EverySlow);

    // Stopped as soon as it began, then used again for the whole tree.
    warmUp.start({root}, {});
    warmUp.stop();
    EXPECT_EQ(files.counts.open, 0);

    warmUp.start({root}, {});
    warmUp.finish();
    EXPECT_EQ(warmUp.foldersListed(), 1U + 30U + 30U * 30U);
    EXPECT_EQ(warmUp.filesStatted(), 30U * 30U);
    // The folders waiting to be listed share their parent, and none waits open to be statted.
    EXPECT_LE(files.counts.mostOpen, static_cast<int>(MetadataWarmUp::MostFoldersOpen));
    EXPECT_EQ(files.counts.open, 0);
}

TEST_F(MetadataWarmUpTest, AMissingFolderOrNoneIsNothingToDo) {
    MetadataWarmUp warmUp(files, 8, EverySlow);
    warmUp.start({tmp / "missing"}, {});
    warmUp.finish();
    EXPECT_EQ(warmUp.foldersListed(), 0U);
    warmUp.start({}, {});
    warmUp.finish();
    EXPECT_EQ(warmUp.filesStatted(), 0U);
}

} // namespace
} // namespace trelin::enginetest
