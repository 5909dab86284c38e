#pragma once

#include "platform/FileSystem.h"
#include "signatures/DigestTable.h"
#include "signatures/HashNames.h"
#include "signatures/HashSignatures.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace trelin::signatures {

// One piece of a hash list as it was read: whole lines, parsed.
struct HashListPiece {
    // The lines by digest kind; their order counts the piece's signatures from 0.
    std::vector<DigestTable<2>::Line> md5;
    std::vector<DigestTable<3>::Line> sha1;
    std::vector<DigestTable<4>::Line> sha256;
    HashNames names;          // by that order
    std::size_t lineEnds = 0; // the lines the piece holds, blank ones too
    // Its first damaged line, counted from 1 in the piece; nothing of the piece is kept then.
    std::optional<HashListDamage> damage;
};

// A hash list read and parsed, up to its first damage.
struct ReadHashList {
    std::vector<HashListPiece> pieces; // in the order of the file
    // The first damage in the order of the file, its line counted in the whole file: a damaged
    // line, a read that failed, a list too large.
    std::optional<HashListDamage> damage;
};

// The size of the pieces a list is read in: large enough that each thread's share of the
// work dwarfs handing it over, small enough that a million lines keep several threads busy.
inline constexpr std::size_t HashListPieceSize = 512 * 1024;

// Reads `file` to its end as a list of `kind`, in pieces, each parsed as soon as it is read:
// on the calling thread and, for a list of several pieces, on a few threads more, one piece
// read at a time and the pieces parsed at once. Nothing but the pieces' own buffers holds the
// text, so a list of any size costs what its lines take. Raises what an allocation raises.
ReadHashList readHashList(HashListKind kind, platform::InputFile& file);

} // namespace trelin::signatures
