#include "signatures/clsCRC.h"

#include "signatures/Crc32.h"

#include <vector>

namespace trelin::signatures {
namespace {
constexpr std::uint32_t ReflectedPolynomial = 0xEDB88320u;

// Entry n of the table: n run through eight steps of the reflected polynomial.
std::uint32_t tableValue(std::uint32_t n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) {
        c = (c & 1u) != 0 ? (c >> 1) ^ ReflectedPolynomial : c >> 1;
    }
    return c;
}

// One table lookup, one shift and two XORs per byte, continuing from a finished checksum.
std::uint32_t tableLoop(const std::array<std::uint32_t, 256>& table, std::uint32_t checksum,
                        std::span<const std::byte> bytes) {
    std::uint32_t value = ~checksum;
    for (const std::byte b : bytes) {
        const auto index = (value ^ std::to_integer<std::uint32_t>(b)) & 0xFFu;
        value = (value >> 8) ^ table[index];
    }
    return ~value;
}

} // namespace

clsCRC::clsCRC(platform::FileSystem& files) : m_files(files) {
    Algorithm(0);
}

void clsCRC::BuildTable() {
    if (m_tableBuilt) {
        return;
    }
    for (std::uint32_t n = 0; n < 256; ++n) {
        m_table[n] = tableValue(n);
    }
    m_tableBuilt = true;
}

void clsCRC::Algorithm(std::int32_t New_Value) {
    m_algorithm = New_Value != 0;
    BuildTable();
    Clear();
}

void clsCRC::Clear() {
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
    return tableLoop(m_table, checksum, bytes);
}

std::uint32_t referenceCrc32(std::span<const std::byte> bytes, std::uint32_t previous) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            entries[n] = tableValue(n);
        }
        return entries;
    }();
    return tableLoop(table, previous, bytes);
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
    m_register = ~checksum;
    return asSigned(checksum);
}

} // namespace trelin::signatures
