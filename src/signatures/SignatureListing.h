#pragma once

#include "platform/FileSystem.h"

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
};

SignatureListing listSignatures(platform::FileSystem& files, const std::string& databasePath);

} // namespace trelin::signatures
