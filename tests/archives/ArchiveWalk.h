#pragma once

#include "archives/ArchiveReader.h"

#include <string>
#include <vector>

namespace trelin::testing {

// What reading an archive to its end, and every archive inside it, gave: each member by its
// report path, and how each archive's reading ended (inner ones that could not be opened too).
struct ArchiveWalk {
    struct Member {
        std::string path;
        std::string content;
        archives::MemberContent read = archives::MemberContent::Stopped;
        std::optional<std::uint64_t> size;
    };
    struct End {
        std::string path;
        archives::ArchiveOutcome outcome;
    };
    std::vector<Member> members;
    std::vector<End> ends;
    std::size_t largestRoom = 0;

    const Member* member(const std::string& path) const;
    const End* end(const std::string& path) const;
};

// Reads every member whole and opens each one as an archive one level down, as the scan will.
void walkArchive(archives::ArchiveReader& reader, const std::string& path, ArchiveWalk& walk);

} // namespace trelin::testing
