/*
 * Reads an archive to its end, opening each wholly read member as an archive in turn, and keeps
 * everything met in one flat record that tests query by path. The walk goes depth first: a member
 * is recorded before anything inside it, and an archive's end only after the ends of those inside
 * it. All levels add to the same record, so a nested member is found by its full path alone.
 */
#include "ArchiveWalk.h"

#include "archives/MemberPath.h"

#include <algorithm>

namespace trelin::testing {

const ArchiveWalk::Member* ArchiveWalk::member(const std::string& path) const {
    const auto found = std::find_if(members.begin(), members.end(),
                                    [&](const Member& member) { return member.path == path; });
    // Points into the vector, so a further walk into the same record may leave it dangling. Of
    // equal paths the first is found.
    return found == members.end() ? nullptr : &*found;
}

const ArchiveWalk::End* ArchiveWalk::end(const std::string& path) const {
    const auto found =
        std::find_if(ends.begin(), ends.end(), [&](const End& end) { return end.path == path; });
    return found == ends.end() ? nullptr : &*found;
}

void walkArchive(archives::ArchiveReader& reader, const std::string& path, ArchiveWalk& walk) {
    platform::ByteBuffer buffer;
    while (const auto member = reader.next()) {
        const std::vector<std::string> names{member->name};
        const std::string memberPath = archives::memberPath(path, names);
        ArchiveWalk::Member walked{memberPath, {}, reader.readContent(buffer), member->size};
        if (walked.read == archives::MemberContent::Whole) {
            walked.content = std::string(buffer.text());
        }
        walk.members.push_back(walked);
        if (walked.read != archives::MemberContent::Whole) {
            continue;
        }
        // The inner archive reads its own copy: the buffer is reused for the next member.
        const std::string inner = walked.content;
        auto opening = reader.openInner(std::as_bytes(std::span(inner)));
        if (opening.reader) {
            walkArchive(*opening.reader, memberPath, walk);
        } else if (opening.outcome.end != archives::ArchiveEnd::NotAnArchive) {
            // A member that is simply no archive leaves no end; other failures to open do.
            walk.ends.push_back({memberPath, opening.outcome});
        }
    }
    // The record keeps the peak over every level, not their sum.
    walk.largestRoom = std::max(walk.largestRoom, reader.largestRoom());
    walk.ends.push_back({path, reader.outcome()});
}

} // namespace trelin::testing
