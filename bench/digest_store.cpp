// Times the digest store's file at the size of a million files:
//
//     digest_store [TREE] [FILES] [FOLDER]
//
// The stamps are those of the regular files of TREE (default /usr), as a scan would store them,
// copied onto further devices until there are FILES (default 1,000,000), each with a random
// CRC-32 where the scan's plan takes one (files of 1 byte to 750 KiB). The store is saved into
// FOLDER (default a new folder in /tmp, removed afterwards) and read back five times each;
// prints the bytes a file takes on disk, the minimum and median seconds of encoding, saving
// (under the lock, flushed and renamed into place), reading the file's bytes alone (the
// baseline), loading (reading and decoding), and a lookup of every file.

#include "digeststore/StoreFolder.h"
#include "digeststore/StoreFormat.h"
#include "platform/System.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ftw.h>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace trelin;

std::vector<platform::FileStamp> treeStamps;

int takeStamp(const char*, const struct stat* status, int kind, struct FTW*) {
    if (kind == FTW_F && S_ISREG(status->st_mode)) {
        const auto ns = [](const timespec& time) {
            return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
        };
        treeStamps.push_back({static_cast<std::uint64_t>(status->st_dev),
                              static_cast<std::uint64_t>(status->st_ino),
                              static_cast<std::uint64_t>(status->st_size), ns(status->st_mtim),
                              ns(status->st_ctim)});
    }
    return 0;
}

struct Figures {
    double least = 0;
    double median = 0;
};

Figures timed(const std::function<void()>& run, int times = 5) {
    std::vector<double> seconds;
    for (int i = 0; i < times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return {seconds.front(), seconds[seconds.size() / 2]};
}

void print(const char* what, const Figures& figures, const Figures& baseline) {
    std::printf("%-34s min %.4f s  median %.4f s  (%.2f x reading the file)\n", what, figures.least,
                figures.median, figures.median / baseline.median);
}

} // namespace

int main(int argc, char** argv) {
    const std::string tree = argc > 1 ? argv[1] : "/usr";
    const std::size_t files = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1'000'000;
    const bool ownFolder = argc <= 3;
    const std::string folder =
        ownFolder ? "/tmp/trelin-digest-bench-" + std::to_string(::getpid()) : argv[3];
    if (::nftw(tree.c_str(), takeStamp, 64, FTW_PHYS | FTW_MOUNT) != 0 || treeStamps.empty()) {
        std::fprintf(stderr, "digest_store: cannot walk %s\n", tree.c_str());
        return 2;
    }
    const std::int64_t floor = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
    const digeststore::Day today = digeststore::today();
    std::mt19937 random(2026);
    digeststore::DigestStore store(1);
    std::vector<platform::FileStamp> stamps;
    stamps.reserve(files);
    for (std::uint64_t copy = 0; stamps.size() < files; ++copy) {
        for (auto stamp : treeStamps) {
            if (stamps.size() == files) {
                break;
            }
            stamp.device += copy; // the same tree again on another disk
            digeststore::StoredDigest digest;
            if (stamp.length > 0 && stamp.length < 750 * 1024) {
                digest.contents.crc = static_cast<std::uint32_t>(random());
            }
            if (store.insert(stamp, digest, floor, today)) {
                stamps.push_back(stamp);
            }
        }
    }
    std::printf("%zu files from the %zu regular files of %s\n", stamps.size(), treeStamps.size(),
                tree.c_str());

    auto opening = digeststore::openStoreFolder(platform::systemFileSystem(), folder);
    if (!opening.folder) {
        std::fprintf(stderr, "digest_store: cannot use the folder %s\n", folder.c_str());
        return 2;
    }
    auto& storeFolder = *opening.folder;
    std::string bytes;
    const auto encoding = timed([&] { bytes = digeststore::encodeStore(store); });
    const auto saving = timed([&] {
        store.insert(stamps.front(), {}, floor, today); // a change, so there is something to save
        if (storeFolder.save(store, today) != digeststore::StoreSaving::Saved) {
            std::fprintf(stderr, "digest_store: the save failed\n");
            std::exit(1);
        }
    });
    const std::string path = folder + "/" + digeststore::StoreFileName;
    const auto size = std::filesystem::file_size(path);
    std::printf("store file: %ju bytes, %.1f bytes a file\n", static_cast<std::uintmax_t>(size),
                static_cast<double>(size) / static_cast<double>(store.size()));
    auto own = platform::systemFileSystem().openOwnFolder(folder, 0700);
    const auto reading = timed([&] {
        if (!own.folder->readSmallFile(digeststore::StoreFileName, digeststore::LargestStoreFile)) {
            std::exit(1);
        }
    });
    std::size_t loaded = 0;
    const auto loading = timed([&] {
        auto load = digeststore::StoreFolder(
                        platform::systemFileSystem().openOwnFolder(folder, 0700).folder)
                        .load(1);
        loaded = load.store.size();
    });
    std::size_t found = 0;
    const auto lookups = timed([&] {
        found = 0;
        for (const auto& stamp : stamps) {
            found += store.find(stamp, today).has_value() ? 1U : 0U;
        }
    });
    print("encode", encoding, reading);
    print("save (locked, flushed, renamed)", saving, reading);
    print("read the file's bytes (baseline)", reading, reading);
    print("load (read and decode)", loading, reading);
    print("find every file", lookups, reading);
    // Hard links give one file several stamps of one identity: the store holds it once.
    std::printf("loaded %zu entries of %zu; found %zu of %zu stamps\n", loaded, store.size(), found,
                stamps.size());
    if (ownFolder) {
        std::filesystem::remove_all(folder);
    }
    return loaded == store.size() && found == stamps.size() ? 0 : 1;
}
