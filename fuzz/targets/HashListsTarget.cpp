/*
 * Checks HashSignatures::add and its lookups against a second, simpler parser. The first input
 * byte picks the list kind and the rest is the list's text, which goes to add whole and is also
 * split into lines for readLine. Both must agree on whether there is damage and on the first
 * damaged line. Only when the list is sound are its lines parsed again and looked up one by one.
 */
#include "FuzzTargets.h"
#include "signatures/HashSignatures.h"

#include <optional>
#include <string>
#include <vector>

namespace trelin::fuzz {
namespace {

using signatures::HashListKind;

// A plain reading of one line: whether it is a signature the list may hold, and of what.
struct Reference {
    // Set last in readLine; until then the other fields may be half filled and mean nothing.
    bool sound = false;
    platform::DigestKind kind{};
    platform::DigestValue digest{};
    std::uint64_t length = 0; // 0: any
};

// Splits at the first two colons only, so a third field may hold more colons but may not be empty.
// Each early return leaves sound false.
Reference readLine(HashListKind list, std::string_view line) {
    Reference reference;
    const auto first = line.find(':');
    if (first == std::string_view::npos) {
        return reference;
    }
    const auto second = line.find(':', first + 1);
    if (second == std::string_view::npos || second + 1 == line.size()) {
        return reference;
    }
    const auto hash = line.substr(0, first);
    const auto size = line.substr(first + 1, second - first - 1);
    const std::string digits = "0123456789abcdefABCDEF";
    if ((hash.size() != 32 && hash.size() != 40 && hash.size() != 64) ||
        hash.find_first_not_of(digits) != std::string_view::npos) {
        return reference;
    }
    reference.kind = hash.size() == 32   ? platform::DigestKind::Md5
                     : hash.size() == 40 ? platform::DigestKind::Sha1
                                         : platform::DigestKind::Sha256;
    // An Md5 list takes only 32 digits, a Sha list 40 or 64, and an Allow list all three lengths.
    if ((list == HashListKind::Md5 && reference.kind != platform::DigestKind::Md5) ||
        (list == HashListKind::Sha && reference.kind == platform::DigestKind::Md5)) {
        return reference;
    }
    // Two digits make one byte: "4a" at positions 2 and 3 becomes 0x4a in bytes[1]. The digits
    // were checked above, so stoul cannot throw here.
    for (std::size_t i = 0; i < hash.size(); i += 2) {
        reference.digest.bytes[i / 2] =
            static_cast<std::uint8_t>(std::stoul(std::string(hash.substr(i, 2)), nullptr, 16));
    }
    if (size != "*") {
        // Digits only; past its leading zeros at most 20 of them, then a value that fits in 64
        // bits and is not zero.
        if (size.empty() || size.find_first_not_of("0123456789") != std::string_view::npos) {
            return reference;
        }
        const auto significant = size.find_first_not_of('0');
        // "0068" becomes "68". A size of zeros alone keeps its last digit, so "000" becomes "0"
        // and stoull still has something to read.
        const std::string text(significant == std::string_view::npos ? size.substr(size.size() - 1)
                                                                     : size.substr(significant));
        if (text.size() > 20) {
            return reference;
        }
        // Texts of equal length compare as their numbers do, so anything above the largest 64-bit
        // value is refused before stoull could throw.
        if (text.size() == 20 && text > "18446744073709551615") {
            return reference;
        }
        reference.length = std::stoull(text);
        // Zero stands for any length in this struct, so a written size of 0 has to be refused, or
        // it would read like "*".
        if (reference.length == 0) {
            return reference;
        }
    }
    reference.sound = true;
    return reference;
}

} // namespace

void hashListsTarget(Input input) {
    if (input.empty()) {
        return;
    }
    const auto list = static_cast<HashListKind>(input[0] % 3);
    const std::string_view text(reinterpret_cast<const char*>(input.data() + 1), input.size() - 1);

    signatures::HashSignatures hashes;
    const auto damage = hashes.add(list, platform::ByteBuffer::holding(text));

    // The lines as a plain split gives them.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\n', start);
        auto line =
            text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end == std::string_view::npos ? text.size() : end + 1;
    }
    std::optional<std::size_t> firstBad;
    for (std::size_t i = 0; i < lines.size() && !firstBad; ++i) {
        // Empty lines are no damage. The length limit applies after the '\r' is dropped, and
        // numbers start at 1.
        if (!lines[i].empty() &&
            (lines[i].size() > signatures::HashListLineLimit || !readLine(list, lines[i]).sound)) {
            firstBad = i + 1;
        }
    }
    if (damage.has_value() != firstBad.has_value()) {
        throw FuzzFailure(damage ? "a sound list was called damaged" : "damage passed unseen");
    }
    if (damage) {
        if (damage->line != *firstBad) {
            throw FuzzFailure("damage at line " + std::to_string(damage->line) + ", not " +
                              std::to_string(*firstBad));
        }
        if (damage->text.size() > signatures::HashListLineLimit || !hashes.empty()) {
            throw FuzzFailure("a damaged list kept more than its line");
        }
        return;
    }
    // Every line of a sound list is found by its digest and length.
    for (const auto line : lines) {
        if (line.empty()) {
            continue;
        }
        const auto reference = readLine(list, line);
        // A line with "*" matches whatever the length, so 1 is asked for it; a line with size 68
        // is asked with 68.
        const std::uint64_t length = reference.length == 0 ? 1 : reference.length;
        const bool found =
            list == HashListKind::Allow
                ? hashes.allows(reference.kind, reference.digest, length)
                : hashes.nameOf(reference.kind, reference.digest, length).has_value();
        // The set of kinds for this length must name the digest's kind as well, so the two answers
        // cannot contradict each other.
        if (!found || !(list == HashListKind::Allow ? hashes.allowedKindsFor(length)
                                                    : hashes.signatureKindsFor(length))
                           .has(reference.kind)) {
            throw FuzzFailure("a sound line is not found by its digest and length");
        }
    }
}

} // namespace trelin::fuzz
