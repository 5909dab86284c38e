#pragma once

#include "platform/FileSystem.h"
#include "signatures/HashSignatures.h"

#include <string>
#include <vector>

namespace trelin::signatures {

// A hash list that cannot be used, and why.
struct HashListFault {
    std::string path;
    HashListDamage damage;
};

struct LoadedHashLists {
    HashSignatures signatures;
    std::vector<std::string> paths;    // the files used, in the order their lines count
    std::vector<HashListFault> faults; // the files left out, in the same order
};

// Where the hash lists come from: the files the user named (trelin-scan's --database), or the
// .hdb, .hsb and .fp files of the user's signature folder, in the order of their names' bytes.
// That folder is held open after the checks the user's Trelin.db passes
// (openUserSignatureFolder), and each file is read as a regular entry of it; a link there, or a
// named file that is a link, is never read through.
class HashListSources {
public:
    HashListSources() = default; // none
    static HashListSources named(std::vector<std::string> paths);
    // The folder without a trailing separator; none when empty.
    static HashListSources inUserFolder(std::string folder);

    LoadedHashLists load(platform::FileSystem& files) const;

private:
    std::vector<std::string> m_named;
    std::string m_userFolder;
};

} // namespace trelin::signatures
