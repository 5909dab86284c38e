/*
 * Shortens a file's path to fit a status line, counting length in UTF-8 characters but cutting at
 * byte offsets, with offsetOfCharacter translating between the two so that no cut falls inside a
 * character.
 */
#include "engine/StatusText.h"

namespace trelin::engine {
namespace {

constexpr std::size_t StatusLengthLimit = 50;
constexpr std::size_t ShortNameLimit = 14;
constexpr std::size_t NameTail = 15;
constexpr std::size_t SearchStart = 4; // 1-based character position

// In UTF-8 the bytes that continue a character have the form 10xxxxxx; any other byte begins one.
bool startsCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0u) != 0x80u;
}

// The byte offset where the character with this 0-based index begins (the size when past it).
std::size_t offsetOfCharacter(std::string_view text, std::size_t index) {
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (startsCharacter(text[at])) {
            if (seen == index) {
                return at;
            }
            ++seen;
        }
    }
    return text.size();
}

std::string_view lastCharacters(std::string_view text, std::size_t count) {
    const std::size_t total = characterCount(text);
    // Without the test, total - count would wrap below zero. For 20 characters and a count of 15
    // the cut is at character 5, counted from 0.
    return total <= count ? text : text.substr(offsetOfCharacter(text, total - count));
}

} // namespace

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text) {
        if (startsCharacter(byte)) {
            ++count;
        }
    }
    return count;
}

std::string statusText(std::string_view folder, std::string_view name, char separator) {
    return statusText(folder, characterCount(folder), name, separator);
}

std::string statusText(std::string_view folder, std::size_t folderCharacters, std::string_view name,
                       char separator) {
    // Counting the folder's characters again would cost a deep walk time at every file.
    if (folderCharacters + characterCount(name) <= StatusLengthLimit) {
        std::string full;
        full.reserve(folder.size() + name.size());
        return full.append(folder).append(name);
    }
    const auto from = offsetOfCharacter(folder, SearchStart - 1);
    const auto stop = from < folder.size() ? folder.find(separator, from) : std::string_view::npos;
    const std::string_view head =
        stop == std::string_view::npos ? std::string_view{} : folder.substr(0, stop + 1);
    std::string text(head);
    text.append("...");
    text.push_back(separator);
    if (characterCount(name) <= ShortNameLimit) {
        text.append(name);
    } else {
        text.append("...").append(lastCharacters(name, NameTail));
    }
    return text;
}

} // namespace trelin::engine
