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

} // namespace trelin::signatures
