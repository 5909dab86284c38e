#include "signatures/ChecksumText.h"

#include <charconv>

namespace trelin::signatures {

std::string ChecksumText(std::optional<std::int32_t> checksum) {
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

std::optional<std::uint32_t> checksumFromText(std::string_view text) {
    if (text.empty() || text.size() > 8 || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint32_t checksum = 0;
    for (const char c : text) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        checksum = (checksum << 4) | digit; // eight digits at most: nothing is shifted out
    }
    return checksum;
}

} // namespace trelin::signatures
