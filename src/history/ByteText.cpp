/*
 * Checks a byte string for well-formed UTF-8 by decoding it one code point at a time, refusing at
 * the first lead byte, continuation byte or value that does not fit.
 */
#include "history/ByteText.h"

#include <cstdint>

namespace trelin::history {

bool isUtf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t value = 0;
        // C0 and C1 could only begin overlong forms; with them shut out, two-byte forms need no
        // test for that below.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1FU;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0FU;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07U;
        } else {
            return false;
        }
        if (bytes.size() - at < length) {
            return false;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(bytes[at + i]);
            if ((next & 0xC0U) != 0x80U) {
                return false;
            }
            value = (value << 6) | (next & 0x3FU);
        }
        // E0 80 80 decodes to 0, which fits in one byte, and F4 90 80 80 to 0x110000; both pass
        // the byte tests above.
        const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
        if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        at += length;
    }
    return true;
}

} // namespace trelin::history
