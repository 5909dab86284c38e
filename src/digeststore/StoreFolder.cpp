#include "digeststore/StoreFolder.h"

#include "platform/Paths.h"
#include "platform/StepProbe.h"

#include <chrono>
#include <span>

namespace trelin::digeststore {
namespace {

StoreReading decoded(const std::optional<std::string>& bytes) {
    if (!bytes) {
        return {std::nullopt, StoreDamage::Unreadable};
    }
    return decodeStore(std::as_bytes(std::span(*bytes)));
}

StoreFolderProblem problemOf(platform::OwnFolderProblem problem) {
    switch (problem) {
    case platform::OwnFolderProblem::None:
        return StoreFolderProblem::None;
    case platform::OwnFolderProblem::Link:
        return StoreFolderProblem::Link;
    case platform::OwnFolderProblem::NotAFolder:
        return StoreFolderProblem::NotAFolder;
    case platform::OwnFolderProblem::OtherOwner:
        return StoreFolderProblem::OtherOwner;
    case platform::OwnFolderProblem::Unusable:
        break;
    }
    return StoreFolderProblem::Unusable;
}

} // namespace

StoreFolder::FileRead StoreFolder::readFile() {
    FileRead read;
    const auto before = m_folder->info(StoreFileName);
    if (!before) {
        return read;
    }
    read.stamp = before->stamp;
    if (before->kind != platform::EntryKind::RegularFile) {
        return read;
    }
    read.bytes = m_folder->readSmallFile(StoreFileName, LargestStoreFile);
    // A save of another copy of the program renames its file in meanwhile: then the bytes are
    // whole but of either file, and the stamp names neither for sure.
    const auto after = m_folder->info(StoreFileName);
    read.steady = after && after->stamp == before->stamp;
    return read;
}

bool StoreFolder::setAsideIfSame(const platform::FileStamp& stamp) {
    const auto now = m_folder->info(StoreFileName);
    return now && now->stamp == stamp && m_folder->setAside(StoreFileName, SetAsideName);
}

StoreLoad StoreFolder::load(std::uint32_t tablesVersion, std::chrono::milliseconds patience) {
    m_loaded.reset();
    const FileRead read = readFile();
    if (!read.stamp) {
        return {DigestStore(tablesVersion), StoreLoadNote::Missing, StoreDamage::None};
    }
    auto reading = decoded(read.bytes);
    if (!reading.store) {
        // Under the lock, and only when it is still the file read: another copy of the program
        // may have replaced it with a sound one since.
        const auto lock = m_folder->lockWithin(StoreLockName, patience);
        const bool setAside = lock && read.steady && setAsideIfSame(*read.stamp);
        return {DigestStore(tablesVersion),
                setAside ? StoreLoadNote::SetAside : StoreLoadNote::DamagedLeft, reading.damage};
    }
    if (read.steady) {
        m_loaded = read.stamp;
    }
    if (reading.store->tablesVersion() != tablesVersion) {
        return {DigestStore(tablesVersion), StoreLoadNote::OtherTables, StoreDamage::None};
    }
    return {std::move(*reading.store), StoreLoadNote::Read, StoreDamage::None};
}

StoreSaving StoreFolder::save(DigestStore& store, Day today, std::chrono::milliseconds patience) {
    if (!store.changed()) {
        return StoreSaving::NothingToSave; // what is on disk serves as well
    }
    const auto lock = m_folder->lockWithin(StoreLockName, patience);
    if (!lock) {
        return StoreSaving::Busy;
    }
    const auto now = m_folder->info(StoreFileName);
    // Unchanged since it was read: this store already holds all of it. Still missing, with
    // nothing read into this store: it holds only what this copy of the program added.
    bool whole = m_loaded ? now && now->stamp == *m_loaded : !now;
    std::optional<DigestStore> merged;
    if (!whole) {
        const FileRead read = readFile();
        auto reading = decoded(read.bytes);
        if (!read.stamp) {
            merged.emplace(store.tablesVersion()); // gone: what this store changed makes it anew
        } else if (!reading.store) {
            if (!read.steady || !setAsideIfSame(*read.stamp)) {
                return StoreSaving::Failed; // never written over unseen
            }
            merged.emplace(store.tablesVersion());
        } else if (reading.store->tablesVersion() != store.tablesVersion()) {
            whole = true; // of other tables: nothing in it serves this store
        } else {
            merged = std::move(reading.store);
        }
        if (merged) {
            store.mergeInto(*merged);
        }
    }
    DigestStore& saved = merged ? *merged : store;
    saved.dropUnseen(today);
    const std::string bytes = encodeStore(saved);
    platform::passStep("digests:encoded");
    if (!m_folder->replaceFile(StoreFileName, bytes)) {
        return StoreSaving::Failed;
    }
    if (merged) {
        store = std::move(*merged);
    }
    store.markSaved();
    const auto written = m_folder->info(StoreFileName);
    m_loaded = written ? std::optional(written->stamp) : std::nullopt;
    return StoreSaving::Saved;
}

StoreFolderOpening openStoreFolder(platform::FileSystem& files, const std::string& path) {
    StoreFolderOpening opening;
    opening.path = path;
    if (path.empty()) {
        opening.problem = StoreFolderProblem::NoPlace;
        return opening;
    }
    // The folders above it are made only when missing: an existing one may be a link (a cache
    // moved to another disk), which is the user's choice and is followed as usual.
    const std::string_view trimmed = platform::withoutTrailingSeparators(path);
    const std::string parent(
        trimmed.substr(0, trimmed.size() - platform::lastComponent(trimmed).size()));
    if (!parent.empty() &&
        !files.pathInfo(std::string(platform::withoutTrailingSeparators(parent)))) {
        files.makeFolders(parent, 0700);
    }
    auto own = files.openOwnFolder(path, 0700);
    opening.problem = problemOf(own.problem);
    if (own.folder) {
        opening.folder = std::make_unique<StoreFolder>(std::move(own.folder));
    }
    return opening;
}

Day today() {
    const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    return static_cast<Day>(days.time_since_epoch().count());
}

} // namespace trelin::digeststore
