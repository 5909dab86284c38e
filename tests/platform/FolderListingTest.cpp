#include "platform/FolderListing.h"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using trelin::platform::EntryKind;
using trelin::platform::FolderEntry;
using trelin::platform::FolderListing;

std::vector<FolderEntry> asEntries(const FolderListing& listing) {
    std::vector<FolderEntry> entries;
    for (const FolderListing::Entry entry : listing) {
        entries.push_back({std::string(entry.name), entry.kind});
    }
    return entries;
}

// Names of every length up to the longest a system gives, across many blocks of names, sorted
// by their bytes (so "B" before "a" and a byte above 0x7F last), each followed by a NUL.
TEST(FolderListing, HoldsEveryNameWhereItIsAndSortsThemByTheirBytes) {
    std::vector<FolderEntry> added;
    for (std::size_t i = 0; i < 3000; ++i) {
        std::string name(1 + (i * 37) % 255, static_cast<char>('a' + i % 26));
        name += std::to_string(i);
        added.push_back({name, i % 3 == 0 ? EntryKind::Directory : EntryKind::RegularFile});
    }
    added.push_back({"B", EntryKind::Other});
    added.push_back({"\xC3\xA9t\xC3\xA9", EntryKind::RegularFile});
    added.push_back({"a b\tc", EntryKind::RegularFile});

    FolderListing listing;
    for (const auto& entry : added) {
        listing.add(entry.name, entry.kind);
    }
    ASSERT_EQ(listing.size(), added.size());
    const char* firstName = listing[0].name.data();
    listing.sortByName();
    FolderListing moved = std::move(listing);

    std::vector<FolderEntry> sorted = added;
    std::sort(sorted.begin(), sorted.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    EXPECT_EQ(asEntries(moved), sorted);
    EXPECT_EQ(moved.entries(), sorted);
    EXPECT_EQ(moved[0].name, "B");
    EXPECT_EQ(moved[moved.size() - 1].name, "\xC3\xA9t\xC3\xA9");
    bool stayed = false;
    for (const FolderListing::Entry entry : moved) {
        ASSERT_EQ(entry.name.data()[entry.name.size()], '\0') << entry.name;
        ASSERT_EQ(std::strlen(entry.name.data()), entry.name.size());
        stayed = stayed || entry.name.data() == firstName;
    }
    EXPECT_TRUE(stayed); // sorting and moving the listing left the names where they were
}

TEST(FolderListing, RefusesANameLongerThanItHolds) {
    FolderListing listing;
    listing.add(std::string(65535, 'x'), EntryKind::RegularFile);
    EXPECT_THROW(listing.add(std::string(65536, 'y'), EntryKind::RegularFile), std::length_error);
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].name.size(), 65535u);
}

TEST(FolderListing, IsMadeFromSeparateEntriesInTheirOrder) {
    const std::vector<FolderEntry> entries{
        {"z", EntryKind::RegularFile}, {"a", EntryKind::Directory}, {"", EntryKind::Other}};
    const FolderListing listing(entries);
    EXPECT_EQ(listing.entries(), entries);
    EXPECT_TRUE(FolderListing().empty());
}

} // namespace
