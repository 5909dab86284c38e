#pragma once

#include "platform/FileSystem.h"
#include "signatures/DatabaseDamage.h"
#include "signatures/DatabaseIndex.h"
#include "signatures/DatabaseLocation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trelin::signatures {

// The name the lookup gives the checksum the user marked as a virus.
inline constexpr std::string_view MarkedVirusName = "Permintaan User";

// The signature database file (DatabaseLocation.h says where it is) and the one checksum the user
// marked as a virus.
//
// Every lookup gives the answer of reading the file line by line up to the match or the end
// line, but the file is parsed only when it changes on disk: its stamp (device, inode, length,
// modification and change time) is checked at a lookup whenever the file system's watch says
// the file may have changed, which without a watch is every lookup. A file that has vanished or
// can no longer be opened makes the lookup fail, as reading it would; so does one too large for
// this machine's memory. A file found missing or unreadable is looked at again only when the
// watch says it may have changed.
class SignatureDatabase {
public:
    // The file at `path`, read through a link.
    SignatureDatabase(platform::FileSystem& files, std::string path);
    // The file of a location, read as the location says (DatabaseLocation::open).
    SignatureDatabase(platform::FileSystem& files, DatabaseLocation location);

    // The virus name for a checksum: the first entry whose key is the checksum's text
    // (ChecksumText.h), or "" when the file does not list it; "Permintaan User" when it is the
    // marked checksum. Nothing when the lookup fails (the file cannot be opened, or the reading
    // meets the end of the file or a unit without a colon before the key and the end line); the
    // mark is then not consulted.
    std::optional<std::string> lookup(std::uint32_t checksum);

    // How many lookups since this was made gave no answer. A scan that sees it grow knows its
    // checksum detection did not run completely (the file vanished, was cut short or damaged).
    std::uint64_t failedLookups() const { return m_failedLookups; }

    // What keeps the file, as last read (read now if it changed), from being read to its end
    // line. Nothing when it is sound, or when it could not be opened or read at all.
    std::optional<DatabaseDamage> damage();

    // Sets the checksum of the file the user marked (nothing: none is); it lives until the
    // program ends.
    void setMarkedChecksum(std::optional<std::uint32_t> checksum) { m_markedChecksum = checksum; }
    std::optional<std::uint32_t> markedChecksum() const { return m_markedChecksum; }

    const std::string& path() const { return m_location.path(); }
    // Serves the database of another location from the next lookup on (an update installed
    // one): the mark and the count of failed lookups stay.
    void moveTo(DatabaseLocation location);

    // The parsed file as the last lookup saw it, read again when the file has changed;
    // nothing when it cannot be read.
    const DatabaseIndex* currentIndex();

private:
    // Reads the file the stamp was just taken of.
    void load();

    platform::FileSystem& m_files;
    DatabaseLocation m_location;
    std::optional<std::uint32_t> m_markedChecksum;
    std::unique_ptr<platform::FileWatch> m_watch;
    // False until the file was first looked at: then what was found stands until the watch says
    // it may have changed.
    bool m_looked = false;
    // The stamp of the file read (or found too large); nothing when it is missing or unreadable,
    // so that it is opened again at the next look.
    std::optional<platform::FileStamp> m_stamp;
    std::optional<DatabaseIndex> m_index;
    bool m_tooLarge = false;
    std::uint64_t m_failedLookups = 0;
};

} // namespace trelin::signatures
