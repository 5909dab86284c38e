#pragma once

#include "platform/FileSystem.h"
#include "signatures/Crc32.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace trelin::signatures {

// The CRC-32 calculator: a table-driven register that bytes are fed into, and the checksum of
// a whole file, for the inspect window. Checksums leave as signed 32-bit integers carrying the
// 32 bits in two's complement. The scan does not use this class: it takes signatures::crc32
// (Crc32.h) over content it has already read.
class clsCRC {
public:
    explicit clsCRC(platform::FileSystem& files);

    // Feeds the bytes into the running value and returns Value().
    std::int32_t AddBytes(std::span<const std::byte> ByteArray);
    // Kept for callers that set it: it selects nothing, and clears the running value.
    void Algorithm(std::int32_t New_Value);
    std::int32_t Algorithm() const { return m_algorithm ? -1 : 0; }
    std::int32_t CalculateBytes(std::span<const std::byte> ByteArray);
    // The checksum of a file's whole content; nothing when it is empty or cannot be read.
    // Reads in pieces, so a file of any size can be checksummed.
    std::optional<std::int32_t> CalculateFile(const std::string& Filename);
    std::int32_t Value() const;
    void Clear();

    // The table loop on its own, continuing from a finished checksum.
    std::uint32_t continueFrom(std::uint32_t checksum, std::span<const std::byte> bytes) const;
    std::uint32_t tableEntry(std::size_t index) const { return m_table[index]; }

private:
    void BuildTable();

    platform::FileSystem& m_files;
    std::array<std::uint32_t, 256> m_table{};
    bool m_tableBuilt = false;
    bool m_algorithm = false;
    std::uint32_t m_register = 0xFFFFFFFFu;
};

} // namespace trelin::signatures
