/*
 * Tests hexToText by properties instead of a second decoder. The output size and the independence
 * of each byte are checked for any text; only a text made wholly of hexadecimal digits is also
 * written back and compared, ignoring case.
 */
#include "FuzzTargets.h"
#include "signatures/HexToText.h"

#include <string>

namespace trelin::fuzz {
namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

void hexToTextTarget(Input input) {
    const std::string_view hex(reinterpret_cast<const char*>(input.data()), input.size());
    const std::string bytes = signatures::hexToText(hex);

    // An odd last character gets a byte of its own: 3 characters give 2 bytes. This check also
    // keeps 2 * i inside the text for the substr below.
    if (bytes.size() != (hex.size() + 1) / 2) {
        throw FuzzFailure(std::to_string(hex.size()) + " characters gave " +
                          std::to_string(bytes.size()) + " bytes");
    }
    // Each byte comes from its own two characters alone.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::string alone = signatures::hexToText(hex.substr(2 * i, 2));
        if (alone.size() != 1 || alone[0] != bytes[i]) {
            throw FuzzFailure("byte " + std::to_string(i) + " depends on more than its digits");
        }
    }
    // Hexadecimal digits written back give the text again, in lower case.
    bool allDigits = true;
    for (const char c : hex) {
        allDigits = allDigits && isHexDigit(c);
    }
    if (allDigits) {
        static constexpr char Digits[] = "0123456789abcdef";
        std::string back;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            // "4A7" decodes to 0x4a and 0x07 and goes back as "4a7": the lone last digit is the
            // low half of its byte, so only one character is written for it.
            if (2 * i + 1 < hex.size()) {
                back.push_back(Digits[byte >> 4]);
            } else if (byte > 15) {
                throw FuzzFailure("a lone last digit gave a value above 15");
            }
            back.push_back(Digits[byte & 15]);
        }
        std::string expected;
        for (const char c : hex) {
            expected.push_back(lower(c));
        }
        if (back != expected) {
            throw FuzzFailure("\"" + std::string(hex) + "\" decoded and written back is \"" + back +
                              "\"");
        }
    }
}

} // namespace trelin::fuzz
