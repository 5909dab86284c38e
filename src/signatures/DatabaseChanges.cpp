/*
 * Compares two databases by reducing each to the first name of every key, then looking up each
 * side's keys in the other's map. One pass over the new entries finds the added and renamed keys,
 * and one over the old entries finds the removed ones.
 */
#include "signatures/DatabaseChanges.h"

#include <string_view>
#include <unordered_map>

namespace trelin::signatures {

namespace {

// Each key with the first name the file gives it, and the entries in file order without the
// repeats.
struct FirstNames {
    std::unordered_map<std::string_view, std::string_view> byKey;
    std::vector<DatabaseIndex::Entry> inOrder;
};

FirstNames firstNamesOf(const DatabaseIndex& index) {
    FirstNames names;
    names.byKey.reserve(index.entries().size());
    names.inOrder.reserve(index.entries().size());
    for (const auto& entry : index.entries()) {
        // emplace inserts nothing when the key is already there, so a repeat neither replaces the
        // first name nor enters the ordered list.
        if (names.byKey.emplace(entry.key, entry.name).second) {
            names.inOrder.push_back(entry);
        }
    }
    return names;
}

} // namespace

DatabaseChanges changesBetween(const DatabaseIndex* before, const DatabaseIndex& after) {
    // Without an old database the map is empty, and every key of the new one counts as added.
    const FirstNames old = before != nullptr ? firstNamesOf(*before) : FirstNames{};
    const FirstNames now = firstNamesOf(after);
    DatabaseChanges changes;
    for (const auto& entry : now.inOrder) {
        const auto found = old.byKey.find(entry.key);
        if (found == old.byKey.end()) {
            // The texts are copied, so the result stays valid after both indexes are gone.
            changes.added.push_back({std::string(entry.key), std::string(entry.name), {}});
        } else if (found->second != entry.name) {
            changes.renamed.push_back(
                {std::string(entry.key), std::string(entry.name), std::string(found->second)});
        }
    }
    for (const auto& entry : old.inOrder) {
        if (!now.byKey.contains(entry.key)) {
            changes.removed.push_back({std::string(entry.key), std::string(entry.name), {}});
        }
    }
    return changes;
}

} // namespace trelin::signatures
