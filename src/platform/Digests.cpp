/*
 * Gives digest kinds their display names and digest values their hexadecimal text, with
 * digestLength deciding how many bytes of the fixed array are printed.
 */
#include "platform/Digests.h"

namespace trelin::platform {

std::string_view digestName(DigestKind kind) {
    switch (kind) {
    case DigestKind::Md5:
        return "MD5";
    case DigestKind::Sha1:
        return "SHA-1";
    case DigestKind::Sha256:
        return "SHA-256";
    }
    return {};
}

std::string digestText(DigestKind kind, const DigestValue& value) {
    constexpr std::string_view Digits = "0123456789abcdef";
    std::string text;
    text.reserve(digestLength(kind) * 2);
    for (std::size_t i = 0; i < digestLength(kind); ++i) {
        // The high half comes first: 0x3A gives "3", then "a".
        text.push_back(Digits[value.bytes[i] >> 4U]);
        text.push_back(Digits[value.bytes[i] & 0xFU]);
    }
    return text;
}

} // namespace trelin::platform
