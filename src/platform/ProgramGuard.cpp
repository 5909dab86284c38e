/*
 * Turns an exception that escapes a program's body into one line of error text and a fixed exit
 * code. The line is built whole in memory, then written and flushed at once.
 */
#include "platform/ProgramGuard.h"

#include <exception>
#include <string>

namespace trelin::platform {
namespace {

void writeLine(std::FILE* errors, std::string_view program, std::string_view what) {
    std::string line(program);
    line += ": kesalahan tak terduga: ";
    constexpr std::string_view Digits = "0123456789ABCDEF";
    for (const char c : what) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is doubled so that an escape stays distinct from the same characters in
        // the message: byte 0x1B becomes \x1B, while a literal \x1B becomes \\x1B. Bytes from 0x80
        // up pass unchanged, which keeps UTF-8 intact.
        if (byte < 0x20 || byte == 0x7F || c == '\\') {
            line += c == '\\' ? std::string("\\\\")
                              : std::string{'\\', 'x', Digits[byte >> 4], Digits[byte & 15]};
        } else {
            line += c;
        }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), errors);
    std::fflush(errors);
}

} // namespace

int runGuarded(std::string_view program, const std::function<int()>& body, std::FILE* errors) {
    try {
        return body();
    } catch (const std::exception& error) {
        writeLine(errors, program, error.what());
    } catch (...) {
        writeLine(errors, program, "(bukan std::exception)");
    }
    return UnforeseenErrorExit;
}

} // namespace trelin::platform
