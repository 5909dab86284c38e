#include "archives/FirstLook.h"

#include <string_view>

namespace trelin::archives {
namespace {

bool startsWith(std::span<const std::byte> head, std::string_view magic, std::size_t at = 0) {
    if (head.size() < at + magic.size()) {
        return false;
    }
    for (std::size_t i = 0; i < magic.size(); ++i) {
        if (head[at + i] != static_cast<std::byte>(magic[i])) {
            return false;
        }
    }
    return true;
}

// "BZh", the block size digit, then the magic of a first block or of the stream's end: plain
// text may well begin with "BZh".
bool isBzip2(std::span<const std::byte> head) {
    using namespace std::string_view_literals;
    if (!startsWith(head, "BZh") || head.size() < 10) {
        return false;
    }
    const auto level = static_cast<char>(head[3]);
    return level >= '1' && level <= '9' &&
           (startsWith(head, "\x31\x41\x59\x26\x53\x59"sv, 4) ||
            startsWith(head, "\x17\x72\x45\x38\x50\x90"sv, 4));
}

} // namespace

ArchiveKind firstLook(std::span<const std::byte> head) {
    using namespace std::string_view_literals;
    if (startsWith(head, "PK\x03\x04"sv) || startsWith(head, "PK\x05\x06"sv) ||
        startsWith(head, "PK\x07\x08PK\x03\x04"sv)) {
        return ArchiveKind::Zip;
    }
    if (startsWith(head, "7z\xbc\xaf\x27\x1c"sv)) {
        return ArchiveKind::SevenZip;
    }
    if (startsWith(head, "Rar!\x1a\x07\x00"sv) || startsWith(head, "Rar!\x1a\x07\x01\x00"sv)) {
        return ArchiveKind::Rar;
    }
    if (startsWith(head, "MSCF\0\0\0\0"sv)) {
        return ArchiveKind::Cab;
    }
    // POSIX ustar ("ustar\0") and GNU tar ("ustar  \0"); the old tar without a magic is not
    // looked for.
    if (startsWith(head, "ustar"sv, 257)) {
        return ArchiveKind::Tar;
    }
    if (startsWith(head, "\x1f\x8b\x08"sv) ||
        startsWith(head, "\xfd"
                         "7zXZ\x00"sv) ||
        startsWith(head, "\x28\xb5\x2f\xfd"sv) || isBzip2(head)) {
        return ArchiveKind::Compressed;
    }
    return ArchiveKind::None;
}

} // namespace trelin::archives
