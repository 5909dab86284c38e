/*
 * Sorts the text of a libarchive error into one of three ArchiveEnd values by searching a
 * lower-cased copy for known words.
 */
#include "archives/ArchiveErrors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace trelin::archives {
namespace {

bool mentions(const std::string& lowered, std::string_view word) {
    return lowered.find(word) != std::string::npos;
}

} // namespace

ArchiveEnd endForError(std::string_view message) {
    // Lower-casing the copy lets the word lists below stay in small letters only; the caller's
    // text is untouched.
    std::string lowered(message);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::array<std::string_view, 3> encrypted{"encrypt", "passphrase", "password"};
    static constexpr std::array<std::string_view, 3> unsupported{"unsupported", "not supported",
                                                                 "unknown compression"};
    // Encryption is tested first: "Unsupported encryption" holds words of both lists and must come
    // out as Encrypted. An empty message matches neither list and ends as Damaged.
    if (std::any_of(encrypted.begin(), encrypted.end(),
                    [&](std::string_view word) { return mentions(lowered, word); })) {
        return ArchiveEnd::Encrypted;
    }
    if (std::any_of(unsupported.begin(), unsupported.end(),
                    [&](std::string_view word) { return mentions(lowered, word); })) {
        return ArchiveEnd::Unsupported;
    }
    return ArchiveEnd::Damaged;
}

} // namespace trelin::archives
