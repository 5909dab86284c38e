/*
 * Turns hexadecimal text into bytes one pair of characters at a time, with digitValue giving each
 * character's value or -1.
 */
#include "signatures/HexToText.h"

namespace trelin::signatures {
namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string hexToText(std::string_view hex) {
    std::string bytes;
    // Rounded up because an odd last digit gets its own byte: 3 digits reserve 2.
    bytes.reserve((hex.size() + 1) / 2);
    for (std::size_t at = 0; at < hex.size(); at += 2) {
        const auto pair = hex.substr(at, 2);
        int value = 0;
        for (const char c : pair) {
            const int digit = digitValue(c);
            if (digit < 0) {
                // Ends this pair only; its byte is still pushed below.
                break;
            }
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(value)));
    }
    return bytes;
}

} // namespace trelin::signatures
