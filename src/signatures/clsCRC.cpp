/*
 * Computes CRC-32 checksums, either over bytes fed in steps or over a whole file. The register
 * holds the complement of the finished checksum, so each crossing between the two forms is a
 * bitwise NOT. The constructor builds the table and clears the register through Algorithm().
 */
#include "signatures/clsCRC.h"

#include "signatures/Crc32.h"

namespace trelin::signatures {

clsCRC::clsCRC(platform::FileSystem& files) : m_files(files) {
    Algorithm(0);
}

void clsCRC::BuildTable() {
    if (m_tableBuilt) {
        return;
    }
    for (std::uint32_t n = 0; n < 256; ++n) {
        m_table[n] = crc32TableEntry(static_cast<std::uint8_t>(n));
    }
    m_tableBuilt = true;
}

void clsCRC::Algorithm(std::int32_t New_Value) {
    m_algorithm = New_Value != 0;
    BuildTable();
    Clear();
}

void clsCRC::Clear() {
    // All ones is the complement of 0, so Value() gives 0 before any byte is fed.
    m_register = 0xFFFFFFFFu;
}

std::int32_t clsCRC::Value() const {
    return asSigned(~m_register);
}

std::int32_t clsCRC::AddBytes(std::span<const std::byte> ByteArray) {
    m_register = ~continueFrom(~m_register, ByteArray);
    return Value();
}

std::int32_t clsCRC::CalculateBytes(std::span<const std::byte> ByteArray) {
    Clear();
    return AddBytes(ByteArray);
}

std::uint32_t clsCRC::continueFrom(std::uint32_t checksum, std::span<const std::byte> bytes) const {
    return referenceCrc32(bytes, checksum);
}

std::optional<std::int32_t> clsCRC::CalculateFile(const std::string& Filename) {
    const auto file = m_files.openRegularFile(Filename, platform::LinkPolicy::Follow);
    if (!file || file->length() == 0) {
        return std::nullopt;
    }
    std::uint32_t checksum = 0;
    if (!platform::readInPieces(
            *file, [&](std::span<const std::byte> piece) { checksum = crc32(piece, checksum); })) {
        return std::nullopt;
    }
    // Leaves the register as if the file had been fed in, so AddBytes() can continue from it; the
    // failure returns above leave it untouched.
    m_register = ~checksum;
    return asSigned(checksum);
}

} // namespace trelin::signatures
