/*
 * Reads a file once and feeds every piece to the checksum, both digests and the two pattern
 * streams, so none of them needs the whole content at once. The results are put together only
 * after the read has succeeded.
 */
#include "signatures/ContentSearch.h"

#include "signatures/BuiltinTables.h"
#include "signatures/Crc32.h"
#include "signatures/PatternSet.h"

#include <vector>

namespace trelin::signatures {
namespace {

// The name of the first row found, or `noneName`.
std::string firstName(const std::vector<NamedPattern>& table, const std::vector<bool>& found,
                      std::string_view noneName) {
    // Element i of `found` belongs to row i of the table, so the table's order decides between
    // several matches, not their place in the file.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (found[i]) {
            return table[i].name;
        }
    }
    return std::string(noneName);
}

} // namespace

std::optional<ContentNames> inspectContent(platform::FileSystem& files, const std::string& path) {
    const auto file = files.openRegularFile(path, platform::LinkPolicy::Follow);
    if (!file) {
        return std::nullopt;
    }
    const PatternSet packers(patternsOf(packerSignatures()));
    const PatternSet compilers(patternsOf(compilerSignatures()));
    PatternStream packerStream(packers);
    PatternStream compilerStream(compilers);
    const auto md5 = platform::makeHasher(platform::DigestKind::Md5);
    const auto sha256 = platform::makeHasher(platform::DigestKind::Sha256);
    std::uint32_t crc = 0;
    std::uint64_t total = 0;
    const bool read = platform::readInPieces(*file, [&](std::span<const std::byte> piece) {
        // The checksum so far goes back in as the starting value, which makes the pieces add up to
        // the checksum of the whole file.
        crc = crc32(piece, crc);
        md5->add(piece);
        sha256->add(piece);
        packerStream.feed(piece);
        compilerStream.feed(piece);
        total += piece.size();
    });
    if (!read) {
        return std::nullopt;
    }
    ContentNames names;
    names.md5 = md5->finish();
    names.sha256 = sha256->finish();
    // The byte count decides, not the checksum: content that isn't empty can have a checksum of 0
    // too.
    if (total > 0) {
        names.checksum = asSigned(crc);
    }
    names.packer = firstName(packerSignatures(), packerStream.found(), NoPackerName);
    names.compiler = firstName(compilerSignatures(), compilerStream.found(), NoCompilerName);
    return names;
}

} // namespace trelin::signatures
