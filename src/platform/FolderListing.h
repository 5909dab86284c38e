#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::platform {

// What an entry of a folder is. A symbolic link is never a Directory, so the walk never follows
// one; links, FIFOs, sockets and devices are all Other and are never opened. Unknown: the
// listing gave no type and none could be asked for (a folder the user may list but not enter,
// on a file system whose listings carry no types): what it is shows only when it is opened, and
// one that cannot be is unreadable, never clean.
enum class EntryKind : std::uint8_t { Directory, RegularFile, Other, Unknown };

struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::Other;

    friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

// The entries of one folder, packed so that a folder of millions costs little more than its
// names: they lie one after another in a few large blocks, each followed by a NUL, and each
// entry takes eight bytes besides. Nothing is moved when entries are added, so the names of a
// listing stay where they are for as long as it lives, however it is moved.
class FolderListing {
public:
    // One entry, valid while its listing lives.
    struct Entry {
        Entry() = default;
        Entry(std::string_view entryName, EntryKind entryKind) : name(entryName), kind(entryKind) {}
        // An entry of a listing held as separate strings (of a folder made up for a test, say).
        Entry(const FolderEntry& entry) : name(entry.name), kind(entry.kind) {} // NOLINT

        std::string_view name; // followed by a NUL in memory
        EntryKind kind = EntryKind::Other;
    };

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Entry;

        Iterator() = default;
        Iterator(const FolderListing* listing, std::size_t index)
            : m_listing(listing), m_index(index) {}
        Entry operator*() const { return (*m_listing)[m_index]; }
        Iterator& operator++() {
            ++m_index;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++m_index;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) {
            return a.m_index == b.m_index;
        }

    private:
        const FolderListing* m_listing = nullptr;
        std::size_t m_index = 0;
    };

    FolderListing() = default;
    explicit FolderListing(const std::vector<FolderEntry>& entries);

    // Adds an entry at the end. Throws std::length_error for a name longer than 65535 bytes or
    // when the names of the listing would pass 4 GiB, std::bad_alloc when memory runs out.
    void add(std::string_view name, EntryKind kind);
    // Sorts the entries by the bytes of their names.
    void sortByName();

    std::size_t size() const { return m_records.size(); }
    bool empty() const { return m_records.empty(); }
    Entry operator[](std::size_t index) const;
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

    // The entries as separate strings.
    std::vector<FolderEntry> entries() const;

private:
    struct Record {
        std::uint32_t offset = 0; // of the name among all blocks, each BlockSize long
        std::uint16_t length = 0;
        EntryKind kind = EntryKind::Other;
    };
    static constexpr std::size_t BlockSize = std::size_t{64} << 10;

    std::string_view nameOf(const Record& record) const;

    std::vector<std::vector<char>> m_blocks; // each reserved at BlockSize: never moved
    std::deque<Record> m_records;            // grows without moving what it holds
};

} // namespace trelin::platform
