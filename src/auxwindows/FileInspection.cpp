/*
 * Gathers the facts shown about a file and formats its length. inspectFile takes the checksum,
 * digests, packer and compiler from inspectContent and the length from a separate stamp, and gives
 * nothing if either fails; the type comes from the path alone. canBeMarked and kilobytes then need
 * only the resulting values, not the file.
 */
#include "auxwindows/FileInspection.h"

#include "engine/FileTypeName.h"
#include "platform/Digests.h"
#include "signatures/ChecksumText.h"
#include "signatures/ContentSearch.h"

namespace trelin::auxwindows {

std::optional<InspectedFile> inspectFile(platform::FileSystem& files, const std::string& path) {
    auto names = signatures::inspectContent(files, path);
    if (!names) {
        return std::nullopt;
    }
    const auto stamp = files.stampFollowingLinks(path);
    if (!stamp) {
        return std::nullopt;
    }
    InspectedFile facts;
    facts.checksumText =
        names->checksum ? signatures::checksumText(names->checksum) : std::string(NoChecksumText);
    facts.md5Text = platform::digestText(platform::DigestKind::Md5, names->md5);
    facts.sha256Text = platform::digestText(platform::DigestKind::Sha256, names->sha256);
    facts.packer = std::move(names->packer);
    facts.compiler = std::move(names->compiler);
    facts.length = stamp->length;
    facts.type = engine::fileTypeName(path);
    return facts;
}

bool canBeMarked(std::uint64_t length, std::string_view checksumText) {
    return length <= MarkLimitKb * 1024 && !checksumText.empty() && checksumText != "0" &&
           checksumText != NoChecksumText;
}

std::string kilobytes(std::uint64_t length, std::string_view decimalPoint) {
    // length / 1024 in hundredths is length * 25 / 256; split so the product cannot overflow.
    const std::uint64_t low = (length % 256) * 25;
    std::uint64_t hundredths = (length / 256) * 25 + low / 256;
    const std::uint64_t rest = low % 256;
    // The rest is out of 256, so 128 is an exact half and goes to the even neighbour: 384 bytes
    // give 37 with a rest of 128, hence "0.38", while 128 bytes stay at 12, "0.12".
    if (rest > 128 || (rest == 128 && hundredths % 2 == 1)) {
        ++hundredths;
    }
    std::string text = std::to_string(hundredths / 100);
    const std::uint64_t fraction = hundredths % 100;
    if (fraction != 0) {
        text += decimalPoint;
        text += static_cast<char>('0' + fraction / 10);
        // A zero in the second place is dropped: 50 hundredths add "5", but 5 hundredths add "05".
        if (fraction % 10 != 0) {
            text += static_cast<char>('0' + fraction % 10);
        }
    }
    return text;
}

} // namespace trelin::auxwindows
