/*
 * Runs one input through two checks, as a public key file and as a detached signature file. The
 * helpers form a separate reading of both formats, with their own base64 and line splitting, and
 * referenceKeys and referenceVerify build the answers that readPublicKeys and verifyDetached must
 * match. The cryptography itself is libsodium's, which knownKeys initialises, so it has to be
 * called before referenceVerify. Signatures are tried on two contents with the same keys, and any
 * difference throws a FuzzFailure that shows both answers.
 */
#include "FuzzTargets.h"
#include "signatures/Minisign.h"

#include <algorithm>
#include <array>
#include <optional>
#include <sodium.h>
#include <string>
#include <vector>

namespace trelin::fuzz {
namespace {

using signatures::MinisignKey;
using signatures::SignatureCheck;

// The content the seeds in fuzz/corpus/minisign sign, and the public key they were made with
// (by minisign -G; its secret key was thrown away): key id EB09B8880B8B584D.
constexpr std::string_view SignedContent = "Selesai:Selesai\n";
constexpr std::string_view SeedPublicKey =
    "RWRNWIsLiLgJ6+JVzHlBlNoL8e53qjP0Eo/4YLqqcd1Cs46mGEbsWDEm";

// A character's position is its 6-bit value: 'A' is 0 and '/' is 63.
constexpr std::string_view Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encode(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 3; ++j) {
            group = (group << 8U) | (j < n ? static_cast<unsigned char>(bytes[i + j]) : 0U);
        }
        for (std::size_t j = 0; j < 4; ++j) {
            // n bytes fill n + 1 characters and '=' pads the rest. The single byte "M" (0x4D)
            // gives the group 0x4D0000, whose first two values are 19 and 16, hence "TQ==".
            text.push_back(j <= n ? Alphabet[(group >> (18 - 6 * j)) & 63U] : '=');
        }
    }
    return text;
}

// A plain reading of base64: the bytes of a line that is the one standard, padded encoding of
// exactly `length` bytes, else nothing.
std::optional<std::string> decodeExactly(std::string_view line, std::size_t length) {
    std::string bytes;
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (const char c : line) {
        const auto value = Alphabet.find(c);
        if (value == std::string_view::npos) {
            break;
        }
        // Old bits may fall off the top: no more than 12 of them are still in use at any time.
        accumulator = (accumulator << 6U) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(
                static_cast<char>((accumulator >> static_cast<unsigned>(bits)) & 0xFFU));
        }
    }
    // Decoding stops at the first character outside the alphabet, so this comparison is what
    // judges padding, trailing characters and spare bits. "TR==" also decodes to "M", but that
    // encodes as "TQ==", so it is refused.
    if (bytes.size() != length || encode(bytes) != line) {
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        auto line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
    }
    return lines;
}

// An empty line counts as blank too.
bool blank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The 42 bytes are the letters "Ed", 8 bytes of key id and 32 of public key.
std::optional<MinisignKey> keyOf(std::string_view line) {
    const auto blob = decodeExactly(line, 42);
    if (!blob || blob->compare(0, 2, "Ed") != 0) {
        return std::nullopt;
    }
    MinisignKey key;
    std::copy_n(blob->begin() + 2, 8, key.id.begin());
    std::copy_n(blob->begin() + 10, 32, key.key.begin());
    return key;
}

// Stops at the first line that is neither blank, a comment nor a key, and keeps the keys found
// before it. Line numbers start at 1 and count the skipped lines.
signatures::PublicKeyFile referenceKeys(std::string_view text) {
    signatures::PublicKeyFile file;
    const auto lines = linesOf(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (blank(lines[i]) || startsWith(lines[i], "untrusted comment:")) {
            continue;
        }
        const auto key = keyOf(lines[i]);
        if (!key) {
            file.badLine = i + 1;
            break;
        }
        file.keys.push_back(*key);
    }
    return file;
}

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// libsodium reads 64 bytes of signature whatever the view's size, so callers must pass exactly
// that many.
bool verifies(std::string_view signature, std::string_view message, const MinisignKey& key) {
    return crypto_sign_verify_detached(bytesOf(signature), bytesOf(message), message.size(),
                                       key.key.data()) == 0;
}

// The answer minisign's format gives, read line by line with the checks written out.
signatures::SignatureResult referenceVerify(std::string_view content, std::string_view text,
                                            const std::vector<MinisignKey>& keys) {
    signatures::SignatureResult result;
    if (text.size() > signatures::MinisignSignatureFileLimit) {
        return result;
    }
    auto lines = linesOf(text);
    // Only blank lines past the fourth are dropped; one among the first four keeps its place and
    // fails the checks below.
    while (lines.size() > 4 && blank(lines.back())) {
        lines.pop_back();
    }
    constexpr std::string_view Trusted = "trusted comment: ";
    if (lines.size() != 4 || !startsWith(lines[0], "untrusted comment: ") ||
        lines[0].size() > signatures::MinisignCommentLineLimit || !startsWith(lines[2], Trusted) ||
        lines[2].size() > Trusted.size() + signatures::MinisignTrustedCommentLimit) {
        return result;
    }
    // The 74 bytes are 2 of algorithm, 8 of key id and 64 of signature; the fourth line holds a
    // bare 64-byte signature.
    const auto blob = decodeExactly(lines[1], 74);
    const auto global = decodeExactly(lines[3], 64);
    if (!blob || !global || (blob->compare(0, 2, "ED") != 0 && blob->compare(0, 2, "Ed") != 0)) {
        return result;
    }
    std::copy_n(blob->begin() + 2, 8, result.keyId.begin());
    // Stands unless a key with this id turns up; then it becomes Invalid or Valid.
    result.check = SignatureCheck::UnknownKey;
    const std::string_view signature = std::string_view(*blob).substr(10);
    const std::string_view comment = lines[2].substr(Trusted.size());
    std::string message(content);
    // "ED" signs the 64-byte BLAKE2b hash of the content, "Ed" the content itself.
    if ((*blob)[1] == 'D') {
        std::array<unsigned char, 64> hash{};
        crypto_generichash(hash.data(), hash.size(), bytesOf(content), content.size(), nullptr, 0);
        message.assign(reinterpret_cast<const char*>(hash.data()), hash.size());
    }
    // The second signature covers the first one followed by the trusted comment, so it ties that
    // comment to this signature.
    const std::string signedComment = std::string(signature) + std::string(comment);
    for (const auto& key : keys) {
        if (key.id != result.keyId) {
            continue;
        }
        if (verifies(signature, message, key) && verifies(*global, signedComment, key)) {
            result.check = SignatureCheck::Valid;
            result.trustedComment = std::string(comment);
            return result;
        }
        // The loop goes on, since a later key may share the id and verify.
        result.check = SignatureCheck::Invalid;
    }
    return result;
}

const char* nameOf(SignatureCheck check) {
    switch (check) {
    case SignatureCheck::Valid:
        return "Valid";
    case SignatureCheck::Malformed:
        return "Malformed";
    case SignatureCheck::UnknownKey:
        return "UnknownKey";
    case SignatureCheck::Invalid:
        return "Invalid";
    }
    return "?";
}

// The seeds' key, a key of another pair under the same id, and a key of an id of zeros.
const std::vector<MinisignKey>& knownKeys() {
    static const std::vector<MinisignKey> keys = [] {
        // A negative result alone is failure; 1 means it was initialised before. If this throws,
        // the static stays unset and the next call tries again.
        if (sodium_init() < 0) {
            throw FuzzFailure("sodium_init failed");
        }
        // Dereferenced without a test, so SeedPublicKey must remain a line keyOf accepts.
        const MinisignKey seed = *keyOf(SeedPublicKey);
        MinisignKey sameId = seed;
        sameId.key[0] ^= 0x01U;
        MinisignKey zeros;
        zeros.key = seed.key;
        // The altered key comes before the real one, so a verifier that gives up at the first key
        // with a matching id disagrees with the reading.
        return std::vector<MinisignKey>{sameId, seed, zeros};
    }();
    return keys;
}

} // namespace

void minisignTarget(Input input) {
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());

    const auto file = signatures::readPublicKeys(text);
    const auto expectedFile = referenceKeys(text);
    // Keys read before a bad line are compared too, not just its number.
    if (file.badLine != expectedFile.badLine || file.keys != expectedFile.keys) {
        throw FuzzFailure("readPublicKeys: " + std::to_string(file.keys.size()) +
                          " keys, bad line " + std::to_string(file.badLine) +
                          "; the reading: " + std::to_string(expectedFile.keys.size()) +
                          " keys, bad line " + std::to_string(expectedFile.badLine));
    }

    const auto& keys = knownKeys();
    // The second content lacks the final newline, so a file that signs the first is also judged
    // against bytes it does not sign.
    for (const std::string_view content : {SignedContent, std::string_view("Selesai:Selesai")}) {
        const auto result = signatures::verifyDetached(content, text, keys);
        const auto expected = referenceVerify(content, text, keys);
        if (result.check != expected.check) {
            throw FuzzFailure(std::string("verifyDetached: ") + nameOf(result.check) +
                              ", the reading: " + nameOf(expected.check));
        }
        // The checks agree by now, so the id is compared only when both sides got past the format.
        if (result.check != SignatureCheck::Malformed && result.keyId != expected.keyId) {
            throw FuzzFailure("verifyDetached read key id " + signatures::keyIdText(result.keyId) +
                              ", the reading " + signatures::keyIdText(expected.keyId));
        }
        // Compared for every outcome: the reading sets a trusted comment only on Valid, so one
        // handed out with a failed check shows up here.
        if (result.trustedComment != expected.trustedComment) {
            throw FuzzFailure("verifyDetached gave the trusted comment \"" + result.trustedComment +
                              "\", the reading \"" + expected.trustedComment + "\"");
        }
    }
}

} // namespace trelin::fuzz
