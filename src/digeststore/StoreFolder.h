#pragma once

#include "digeststore/DigestStore.h"
#include "digeststore/StoreFormat.h"
#include "platform/FileSystem.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace trelin::digeststore {

// The entries of the store's folder (platform::userCacheFolder): the store, the lock every
// save takes, and the last damaged store, set aside.
inline constexpr const char* StoreFileName = "Sidik-File.dat";
inline constexpr const char* StoreLockName = "Sidik-File.kunci";
inline constexpr const char* SetAsideName = "Sidik-File.rusak";

// The largest store file read: a million plain files take some 14 MB.
inline constexpr std::size_t LargestStoreFile = std::size_t{1} << 30;

// How long a save waits for another copy of the program to let go of the lock: a scan's end
// is not held up for longer, and the store is then left as that copy saves it.
inline constexpr std::chrono::milliseconds SavePatience{2000};

// Why there is no store folder to use: the scan then reads every file.
enum class StoreFolderProblem : std::uint8_t {
    None,
    NoPlace,    // no cache folder can be named (no home folder)
    Link,       // a symbolic link stands where the folder should be
    NotAFolder, // something else stands there
    OtherOwner, // another user owns it
    Unusable,   // it cannot be made, opened or made private
};

// How a store came to be as load() gives it.
enum class StoreLoadNote : std::uint8_t {
    Read,        // read from its file
    Missing,     // there was none yet: empty
    OtherTables, // read with other built-in tables: empty
    SetAside,    // damaged: set aside as SetAsideName, and empty
    DamagedLeft, // damaged, but could not be set aside (now): empty, and not trusted
};

struct StoreLoad {
    DigestStore store;
    StoreLoadNote note = StoreLoadNote::Read;
    StoreDamage damage = StoreDamage::None; // for SetAside and DamagedLeft
};

enum class StoreSaving : std::uint8_t {
    Saved,
    NothingToSave, // the store changed nothing since it was read or saved
    Busy,          // another copy of the program held the lock for longer than the patience
    Failed,        // the file could not be written: it holds what it held
};

// The store's folder, held open: its file is read and written as entries of it, never through a
// link, and by one copy of the program at a time under its lock.
class StoreFolder {
public:
    explicit StoreFolder(std::unique_ptr<platform::OwnFolder> folder)
        : m_folder(std::move(folder)) {}

    // The store as its file holds it, for the built-in tables of `tablesVersion`; read whole or
    // not at all. A damaged file is set aside (under the lock, when it is still the one read)
    // and the store starts empty.
    StoreLoad load(std::uint32_t tablesVersion, std::chrono::milliseconds patience = SavePatience);

    // Writes `store` under the lock: when another copy of the program saved since this one
    // loaded, its file is read again and this store's changes merged into it, so neither loses
    // an entry; the entries not met for KeptUnseenDays before `today` are dropped. The file is
    // replaced whole (a flushed new file renamed over it, the folder flushed), so a kill at any
    // moment leaves the old store or the new one; it never holds a record replaced or dropped.
    // `store` then holds what was saved. A store that changed nothing is not written.
    StoreSaving save(DigestStore& store, Day today,
                     std::chrono::milliseconds patience = SavePatience);

private:
    // The store file as read: nothing at all when it is missing, a stamp without bytes when it
    // cannot be read whole; steady when its stamp was the same before and after the reading.
    struct FileRead {
        std::optional<platform::FileStamp> stamp;
        std::optional<std::string> bytes;
        bool steady = false;
    };
    FileRead readFile();
    // Sets the store file aside when it is still the version `stamp`; the lock is held.
    bool setAsideIfSame(const platform::FileStamp& stamp);

    std::unique_ptr<platform::OwnFolder> m_folder;
    std::optional<platform::FileStamp> m_loaded; // the file load() read, when it read one whole
};

struct StoreFolderOpening {
    std::unique_ptr<StoreFolder> folder; // nothing unless problem is None
    StoreFolderProblem problem = StoreFolderProblem::None;
    std::string path; // the folder, as named
};

// Opens the store's folder `path` (platform::userCacheFolder()) as the program's own: made
// with mode 0700 when missing (the folders above it too), refused as a link, as anything but
// a folder, or as another user's.
StoreFolderOpening openStoreFolder(platform::FileSystem& files, const std::string& path);

// Today as the store counts days: since 1970, UTC.
Day today();

} // namespace trelin::digeststore
