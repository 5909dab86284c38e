#include "signatures/ChecksumText.h"

#include <array>
#include <charconv>
#include <cstddef>

namespace trelin::signatures {

std::string checksumText(std::optional<std::int32_t> checksum) {
    if (!checksum) {
        return "0";
    }
    char digits[8];
    const auto bits = static_cast<std::uint32_t>(*checksum);
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, bits, 16);
    std::string text(digits, end);
    for (char& c : text) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

namespace {

// The value of each byte as an uppercase hexadecimal digit, or NotADigit. The database's parse
// reads a key for every entry, and a table keeps the digits and letters from mispredicting.
constexpr std::uint8_t NotADigit = 0x80;
constexpr std::array<std::uint8_t, 256> DigitValues = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(NotADigit);
    for (int i = 0; i < 10; ++i) {
        values[static_cast<std::size_t>('0' + i)] = static_cast<std::uint8_t>(i);
    }
    for (int i = 0; i < 6; ++i) {
        values[static_cast<std::size_t>('A' + i)] = static_cast<std::uint8_t>(10 + i);
    }
    return values;
}();

} // namespace

std::optional<std::uint32_t> checksumFromText(std::string_view text) {
    if (text.empty() || text.size() > 8 || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint32_t checksum = 0;
    std::uint8_t flags = 0;
    for (const char c : text) {
        const std::uint8_t digit = DigitValues[static_cast<unsigned char>(c)];
        flags |= digit;
        checksum = (checksum << 4) | (digit & 0xFu); // eight digits at most: nothing shifts out
    }
    if ((flags & NotADigit) != 0) {
        return std::nullopt;
    }
    return checksum;
}

} // namespace trelin::signatures
