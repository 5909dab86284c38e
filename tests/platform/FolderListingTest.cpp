#include "platform/FolderListing.h"

#include <algorithm>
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

// Names are packed into blocks of 64 KiB, each with its NUL. A block with exactly one name's
// length free has no room for that name's NUL: the name starts the next block, and the names
// after it land where they should whatever the room left, one byte short, exact or one over.
TEST(FolderListing, ANameThatJustFailsToFitStartsANewBlockAndEveryNameReadsBack) {
    constexpr std::size_t Block = std::size_t{64} << 10;
    constexpr std::size_t Length = 200;
    for (const std::size_t spare : {Length - 1, Length, Length + 1, Length + 2}) {
        SCOPED_TRACE("bytes left in the block: " + std::to_string(spare));
        FolderListing listing;
        std::vector<FolderEntry> added;
        const auto add = [&](std::string name, EntryKind kind) {
            listing.add(name, kind);
            added.push_back({std::move(name), kind});
        };
        // Fill the first block up to `spare` free bytes: names of 999 bytes and one to close.
        std::size_t used = 0;
        for (int i = 0; used + 1000 <= Block - spare - 1000; ++i) {
            std::string name(995, 'a');
            name.append(std::to_string(1000 + i));
            add(std::move(name), EntryKind::RegularFile);
            used += 1000;
        }
        const std::size_t last = Block - spare - used;
        add(std::string(last - 1, 'b'), EntryKind::Directory);
        add(std::string(Length, 'c'), EntryKind::Other);
        for (int i = 0; i < 500; ++i) {
            std::string name(1, 'd');
            name.append(std::to_string(i));
            add(std::move(name), EntryKind::RegularFile);
        }
        add(std::string(Length, 'e'), EntryKind::Unknown);

        EXPECT_EQ(asEntries(listing), added);
        for (const FolderListing::Entry entry : listing) {
            EXPECT_EQ(entry.name.data()[entry.name.size()], '\0') << entry.name.substr(0, 8);
        }
        listing.sortByName();
        std::sort(added.begin(), added.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        EXPECT_EQ(asEntries(listing), added);
    }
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
