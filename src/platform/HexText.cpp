/*
 * Turns bytes into two hex digits each, high half first, and reads such text back, giving up at
 * the first character that does not fit.
 */
#include "platform/HexText.h"

namespace trelin::platform {

std::string hexOf(std::string_view bytes) {
    constexpr std::string_view Digits = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and index outside Digits.
        const auto byte = static_cast<unsigned char>(c);
        text += Digits[byte >> 4];
        text += Digits[byte & 15];
    }
    return text;
}

std::optional<std::string> bytesOfHex(std::string_view text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    const auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        // Uppercase digits are refused too, so a byte string has just one accepted text.
        return -1;
    };
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]);
        const int low = value(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // "2f" gives 2 * 16 + 15 = 47.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

} // namespace trelin::platform
