#pragma once

#include "signatures/DatabaseIndex.h"

#include <string>
#include <vector>

namespace trelin::signatures {

// What a new signature database changes against the one it replaces, entry by entry: keys it
// brings, keys it drops, and keys it gives another name. A key counts with the first name the
// file gives it, the one every lookup answers with; repeated keys after it change nothing.
struct DatabaseChanges {
    struct Entry {
        std::string key;
        std::string name;    // the new name; for a removed key, the name it had
        std::string oldName; // a renamed key's name before; empty otherwise
    };
    std::vector<Entry> added;   // in the new file's order
    std::vector<Entry> removed; // in the old file's order
    std::vector<Entry> renamed; // in the new file's order

    bool empty() const { return added.empty() && removed.empty() && renamed.empty(); }
};

// The changes from `before` (none: no database) to `after`.
DatabaseChanges changesBetween(const DatabaseIndex* before, const DatabaseIndex& after);

} // namespace trelin::signatures
