/*
 * Makes ustar archives for tests, either whole in memory or served piece by piece as a file that
 * is never stored. Both rest on the same 512-byte header block: tarOf puts one before each
 * content, and the generated file rebuilds the one its offset falls in. Sequential reads go
 * through the positioned read and then advance the file's own position, which positioned reads
 * leave alone.
 */
#include "TarBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace trelin::testing {
namespace {

void putOctal(std::string& block, std::size_t at, std::size_t width, std::uint64_t value) {
    // Writes width - 1 digits and leaves the field's last byte as the zero it was: 0644 in a field
    // of 8 becomes "0000644". The value must fit those digits, for otherwise only its leading ones
    // are kept; the 11 digits of a size reach just below 8 GiB.
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*llo", static_cast<int>(width - 1),
                  static_cast<unsigned long long>(value));
    block.replace(at, width - 1, digits, width - 1);
}

} // namespace

std::string tarHeader(std::string_view name, std::uint64_t size) {
    std::string block(512, '\0');
    // Longer names are cut to the field's 100 bytes. Equal lengths are replaced throughout, so the
    // block stays at 512.
    block.replace(0, std::min<std::size_t>(name.size(), 100), name.substr(0, 100));
    putOctal(block, 100, 8, 0644);
    putOctal(block, 108, 8, 0);
    putOctal(block, 116, 8, 0);
    putOctal(block, 124, 12, size);
    putOctal(block, 136, 12, 1600000000);
    block[156] = '0';
    block.replace(257, 6, "ustar\0", 6);
    block.replace(263, 2, "00");
    // The checksum is taken with its own field as spaces.
    block.replace(148, 8, 8, ' ');
    unsigned sum = 0;
    for (const char c : block) {
        sum += static_cast<unsigned char>(c);
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06o", sum);
    // Six digits and a zero; the eighth byte remains a space from the fill above. The sum is at
    // most 512 * 255 = 130,560, which six octal digits hold.
    block.replace(148, 7, std::string(digits, 6) + '\0');
    return block;
}

std::string tarOf(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string archive;
    for (const auto& [name, content] : members) {
        archive += tarHeader(name, content.size());
        archive += content;
        // 700 bytes need 324 more to fill their block. The outer remainder makes the padding 0,
        // not 512, when the content already ends on a boundary.
        archive.append((512 - content.size() % 512) % 512, '\0');
    }
    archive.append(1024, '\0');
    return archive;
}

std::optional<std::size_t> GeneratedTarFile::read(std::span<std::byte> into) {
    const auto got = readAt(m_position, into);
    m_position += *got;
    return got;
}

std::optional<std::size_t> GeneratedTarFile::readAt(std::uint64_t offset,
                                                    std::span<std::byte> into) {
    std::size_t filled = 0;
    // An offset at or past the end serves nothing and returns 0, not a missing value.
    while (filled < into.size() && offset + filled < length()) {
        const std::uint64_t at = offset + filled;
        const std::uint64_t block = at / 512;
        const std::string header = block < m_count ? tarHeader("kosong-" + std::to_string(block), 0)
                                                   : std::string(512, '\0');
        const auto within = static_cast<std::size_t>(at % 512);
        // One step never crosses a block: from offset 1000 it is at most 24 bytes out of block 1,
        // and the next begins block 2.
        const std::size_t step = std::min(into.size() - filled, 512 - within);
        std::memcpy(into.data() + filled, header.data() + within, step);
        filled += step;
    }
    m_served += filled;
    return filled;
}

} // namespace trelin::testing
