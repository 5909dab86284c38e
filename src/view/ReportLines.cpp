#include "view/ReportLines.h"

#include "platform/Paths.h"

#include <algorithm>
#include <iterator>

namespace trelin::view {

namespace {

struct NamedEscape {
    char byte;
    char letter; // written after a backslash
};
// The bytes with an escape of their own; every other control byte is written as \xHH.
constexpr NamedEscape NamedEscapes[] = {{'\t', 't'}, {'\r', 'r'}, {'\n', 'n'}, {'\\', '\\'}};

// `text` with every control byte written as an escape, so that it stays one field of one line
// and sends nothing to a terminal but what can be read. With `keepBackslash` a backslash stays
// as it is: on Windows it is the separator, and no name can hold one or a control byte.
std::string escaped(std::string_view text, bool keepBackslash) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const auto named = std::find_if(std::begin(NamedEscapes), std::end(NamedEscapes),
                                        [c](const NamedEscape& e) { return e.byte == c; });
        if (named != std::end(NamedEscapes) && !(c == '\\' && keepBackslash)) {
            line.push_back('\\');
            line.push_back(named->letter);
        } else if (byte < 0x20 || byte == 0x7F) {
            line.append("\\x").push_back(Digits[byte >> 4]);
            line.push_back(Digits[byte & 0xF]);
        } else {
            line.push_back(c);
        }
    }
    return line;
}

} // namespace

std::string escapedPath(std::string_view path) {
    return escaped(path, platform::PathSeparator == '\\');
}

std::string escapedText(std::string_view text) {
    return escaped(text, false);
}

std::optional<std::string> unescapedText(std::string_view text) {
    const auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    };
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return std::nullopt;
        }
        if (text[i] != '\\') {
            plain.push_back(text[i]);
            continue;
        }
        if (++i == text.size()) {
            return std::nullopt;
        }
        if (text[i] == 'x') {
            const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            plain.push_back(static_cast<char>(high * 16 + low));
            i += 2;
            continue;
        }
        const auto named =
            std::find_if(std::begin(NamedEscapes), std::end(NamedEscapes),
                         [letter = text[i]](const NamedEscape& e) { return e.letter == letter; });
        if (named == std::end(NamedEscapes)) {
            return std::nullopt;
        }
        plain.push_back(named->byte);
    }
    return plain;
}

std::string formatRow(const DetectionRow& row) {
    std::string line = escapedText(row.virusName);
    line.push_back('\t');
    line.append(escapedPath(row.path));
    line.push_back('\t');
    line.append(std::to_string(row.size));
    line.push_back('\t');
    line.append(escapedText(row.remark));
    return line;
}

std::vector<std::string> summaryLines(std::uint64_t examined, std::uint64_t counted,
                                      std::uint64_t found, std::string_view elapsed,
                                      std::string_view outcome, std::uint64_t skipped) {
    std::vector<std::string> lines{"File Diperiksa : " + std::to_string(examined),
                                   "Total File : " + std::to_string(counted),
                                   "Virus Ditemukan : " + std::to_string(found)};
    if (skipped > 0) {
        lines.push_back("Dilewati : " + std::to_string(skipped));
    }
    lines.emplace_back(elapsed);
    lines.emplace_back(outcome);
    return lines;
}

} // namespace trelin::view
