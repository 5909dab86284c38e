#pragma once

#include "platform/FileSystem.h"
#include "signatures/DatabaseLocation.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trelin::signatures {

// The names the signature list shows: every entry of the signature database in file order, up
// to its end line or the first entry whose name is "Selesai", then every entry of the built-in
// virus table. The list has no limit of its own.
struct SignatureListing {
    std::vector<std::string> names;
    // False when the database could not be opened or read (or is too large for this machine's
    // memory), or ended before its end line: the names of the database that were read are
    // listed, and the built-in ones follow them.
    bool databaseComplete = false;
    // The version its version line says (DatabaseIndex::version); 0 when none, or unread.
    std::uint64_t databaseVersion = 0;
};

// The database of a location, read as the location says; or the file at a path, through a link.
SignatureListing listSignatures(platform::FileSystem& files, const DatabaseLocation& database);
SignatureListing listSignatures(platform::FileSystem& files, const std::string& databasePath);

} // namespace trelin::signatures
