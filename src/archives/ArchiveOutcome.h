#pragma once

#include <cstdint>
#include <string>

namespace trelin::archives {

enum class ArchiveEnd : std::uint8_t {
    Reading,      // members may follow
    Complete,     // every member was read or passed over; nothing was left out
    NotAnArchive, // the content is no archive this reader knows: a plain file
    Encrypted,    // a member (or the whole index) needs a password
    LimitReached, // one of ArchiveLimits stopped it (ArchiveOutcome::limit says which)
    Damaged,      // looked like an archive, but its bytes are wrong or cut short
    Unsupported,  // a format, method or filter this build cannot read
    Unreadable,   // the file itself could not be read (a read error of the storage)
};

// MemberBytes: a member larger than is ever held whole (told by the scan, not the reader).
enum class ArchiveLimit : std::uint8_t { None, Members, TotalBytes, Ratio, Nesting, MemberBytes };

// How the reading of an archive ended, or that it goes on. Anything but Reading, Complete and
// NotAnArchive means members may have been left unread.
struct ArchiveOutcome {
    ArchiveEnd end = ArchiveEnd::Reading;
    ArchiveLimit limit = ArchiveLimit::None;
    // libarchive's own words for Encrypted, Damaged and Unsupported (English, for a log).
    std::string detail;
    // The name of the member it stopped at, as stored; empty when it stopped before one.
    std::string member;

    bool stopped() const {
        return end != ArchiveEnd::Reading && end != ArchiveEnd::Complete &&
               end != ArchiveEnd::NotAnArchive;
    }
};

} // namespace trelin::archives
