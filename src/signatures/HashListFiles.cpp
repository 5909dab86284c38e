/*
 * Turns a set of named paths or one user folder into loaded hash lists. `load` goes through the
 * named paths in the order given, then through the folder's entries sorted by name, and passes
 * what it opens to `take`, which adds it to one shared HashSignatures. A list that fails is
 * recorded as a fault and the next one is still tried. The order of these calls matters: lines
 * added earlier get lower orders, and the lowest matching order decides a lookup.
 */
#include "signatures/HashListFiles.h"

#include "platform/Paths.h"
#include "signatures/DatabaseLocation.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace trelin::signatures {
namespace {

using Kind = HashListDamage::Kind;

// The path ends up in exactly one of `faults` and `paths`. A null `file` is an open that failed,
// and counts as Unreadable.
void take(LoadedHashLists& loaded, std::string path, HashListKind list,
          std::unique_ptr<platform::InputFile> file) {
    std::optional<HashListDamage> damage;
    if (!file) {
        damage = HashListDamage{.kind = Kind::Unreadable, .list = list};
    } else if (file->length() > HashListFileLimit) {
        damage = HashListDamage{.kind = Kind::TooLarge, .list = list}; // refused before a read
    } else {
        // Memory running out costs this list alone: `add` builds its new tables beside the old
        // ones, so what was loaded before still stands.
        try {
            damage = loaded.signatures.add(list, *file);
        } catch (const std::bad_alloc&) {
            damage = HashListDamage{.kind = Kind::TooLarge, .list = list};
        } catch (const std::length_error&) {
            damage = HashListDamage{.kind = Kind::TooLarge, .list = list};
        }
    }
    if (damage) {
        loaded.faults.push_back({std::move(path), std::move(*damage)});
    } else {
        loaded.paths.push_back(std::move(path));
    }
}

} // namespace

HashListSources HashListSources::named(std::vector<std::string> paths) {
    HashListSources sources;
    sources.m_named = std::move(paths);
    return sources;
}

HashListSources HashListSources::inUserFolder(std::string folder) {
    HashListSources sources;
    sources.m_userFolder = std::move(folder);
    return sources;
}

LoadedHashLists HashListSources::load(platform::FileSystem& files) const {
    LoadedHashLists loaded;
    for (const auto& path : m_named) {
        // A named file may have any ending. One that is none of the three, such as list.txt, is
        // read as an MD5 list, so a SHA-1 line in it is damage.
        const auto list = hashListKindOf(path).value_or(HashListKind::Md5);
        const auto info = files.pathInfo(path);
        if (!info) {
            loaded.faults.push_back({path, {.kind = Kind::Missing, .list = list}});
        } else if (info->kind != platform::EntryKind::RegularFile) {
            loaded.faults.push_back({path, {.kind = Kind::NotARegularFile, .list = list}});
        } else {
            take(loaded, path, list, files.openRegularFile(path, platform::LinkPolicy::Refuse));
        }
    }
    if (m_userFolder.empty()) {
        return loaded;
    }
    bool refused = false;
    const auto folder = openUserSignatureFolder(files, m_userFolder, refused);
    if (!folder) {
        return loaded; // missing or refused: nothing of it is read, as for its Trelin.db
    }
    auto entries = folder->list(platform::attr::AllEntries);
    if (!entries) {
        return loaded;
    }
    // Makes the orders independent of how the folder happens to be listed: a.hdb is added before
    // b.hdb, so its name wins where both hold the same digest and length.
    std::sort(entries->begin(), entries->end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    // The joined path only serves the report in `paths` and `faults`; the file is opened by its
    // entry name within the held folder.
    const std::string prefix = platform::withTrailingSeparator(
        std::string(platform::withoutTrailingSeparators(m_userFolder)));
    for (const auto& entry : *entries) {
        const auto list = hashListKindOf(entry.name);
        // Files with other endings may lie in the folder, so they are passed over without a fault.
        if (!list) {
            continue;
        }
        std::string path = prefix;
        path.append(entry.name);
        // An entry of unknown type is opened as a file, which refuses anything else.
        if (entry.kind != platform::EntryKind::RegularFile &&
            entry.kind != platform::EntryKind::Unknown) {
            loaded.faults.push_back(
                {std::move(path), {.kind = Kind::NotARegularFile, .list = *list}});
            continue;
        }
        take(loaded, std::move(path), *list, folder->openRegularFile(entry.name));
    }
    return loaded;
}

} // namespace trelin::signatures
