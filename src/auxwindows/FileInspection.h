#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelin::auxwindows {

// What the temporary database window shows about one file.
// What the checksum field shows for an empty file: it has no checksum, and "0" would read as
// one that a database line could name.
inline constexpr std::string_view NoChecksumText = "(kosong)";

struct InspectedFile {
    std::uint64_t length = 0;
    std::string checksumText; // NoChecksumText for an empty file
    std::string md5Text;      // lowercase hexadecimal, as the common digest tools print it
    std::string sha256Text;
    std::string packer;
    std::string compiler;
    std::string_view type;
};

// Files larger than this many KiB cannot be marked (the scan never checksums them).
inline constexpr std::uint64_t MarkLimitKb = 750;

// Inspects the file a path names, following links: its length, the checksum text of its
// whole content and its MD5 and SHA-256, the packer and compiler found in it, and the type named by
// the path. The content is read once, in pieces, so a file of any size can be inspected. Nothing
// when the file cannot be read or its length cannot be found out.
std::optional<InspectedFile> inspectFile(platform::FileSystem& files, const std::string& path);

// Whether the file's checksum may be marked as a virus: a checksum to mark ("", "0" and
// NoChecksumText are none) and a length of at most 750 KiB.
bool canBeMarked(std::uint64_t length, std::string_view checksumText);

// A length in KiB brought to two decimals (halves to the even neighbour), without trailing
// zeros or grouping, with `decimalPoint` between the whole and the fraction: 1536 gives "1.5".
std::string kilobytes(std::uint64_t length, std::string_view decimalPoint);

} // namespace trelin::auxwindows
