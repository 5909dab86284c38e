#include "signatures/Minisign.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <sodium.h>

namespace trelin::signatures {

namespace {

constexpr std::string_view UntrustedPrefix = "untrusted comment:";
// minisign writes and reads the signature file's first line with a space after the colon.
constexpr std::string_view SignatureUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view TrustedPrefix = "trusted comment: ";

constexpr std::size_t AlgorithmBytes = 2;
constexpr std::size_t KeyIdBytes = 8;
constexpr std::size_t PublicKeyBytes = 32;
constexpr std::size_t SignatureBytes = 64;
constexpr std::size_t PrehashBytes = 64;
constexpr std::size_t PublicKeyBlobBytes = AlgorithmBytes + KeyIdBytes + PublicKeyBytes; // 42
constexpr std::size_t SignatureBlobBytes = AlgorithmBytes + KeyIdBytes + SignatureBytes; // 74
// The longest base64 line of a blob: its padded length; anything longer cannot decode to it.
constexpr std::size_t base64Length(std::size_t bytes) {
    return (bytes + 2) / 3 * 4;
}

static_assert(crypto_sign_PUBLICKEYBYTES == PublicKeyBytes);
static_assert(crypto_sign_BYTES == SignatureBytes);
static_assert(crypto_generichash_BYTES_MAX >= PrehashBytes);

// libsodium's one-time set-up; thread-safe through the static's initialisation.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

// Decodes one line of standard, padded base64 to exactly `out.size()` bytes; false for any other
// length, a character outside the alphabet, a missing pad or non-zero spare bits.
template <std::size_t N>
bool decodeExactly(std::string_view line, std::array<std::uint8_t, N>& out) {
    if (line.empty() || line.size() > base64Length(N)) {
        return false;
    }
    // libsodium 1.0.18 reads every byte from 0x80 up as the digit '/' (its character is signed
    // where char is): only the alphabet and the pad reach it.
    if (!std::all_of(line.begin(), line.end(), isBase64Character)) {
        return false;
    }
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), line.data(), line.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return false;
    }
    return length == N && end == line.data() + line.size();
}

// The lines of a text, each without its LF or CR LF; a last line without a newline counts, an
// empty tail after the last newline does not.
class Lines {
public:
    explicit Lines(std::string_view text) : m_rest(text) {}

    std::optional<std::string_view> next() {
        if (m_rest.empty()) {
            return std::nullopt;
        }
        const auto newline = m_rest.find('\n');
        std::string_view line = m_rest.substr(0, newline);
        m_rest =
            newline == std::string_view::npos ? std::string_view{} : m_rest.substr(newline + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        return line;
    }

private:
    std::string_view m_rest;
};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::optional<MinisignKey> publicKeyOf(std::string_view line) {
    std::array<std::uint8_t, PublicKeyBlobBytes> blob{};
    if (!decodeExactly(line, blob) || blob[0] != 'E' || blob[1] != 'd') {
        return std::nullopt;
    }
    MinisignKey key;
    std::copy_n(blob.begin() + AlgorithmBytes, KeyIdBytes, key.id.begin());
    std::copy_n(blob.begin() + AlgorithmBytes + KeyIdBytes, PublicKeyBytes, key.key.begin());
    return key;
}

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

PublicKeyFile readPublicKeys(std::string_view text) {
    PublicKeyFile file;
    Lines lines(text);
    std::size_t number = 0;
    while (const auto line = lines.next()) {
        ++number;
        if (blank(*line) || startsWith(*line, UntrustedPrefix)) {
            continue;
        }
        if (const auto key = publicKeyOf(*line)) {
            file.keys.push_back(*key);
            continue;
        }
        file.badLine = number;
        break;
    }
    return file;
}

SignatureResult verifyDetached(std::string_view content, std::string_view signatureText,
                               std::span<const MinisignKey> keys) {
    SignatureResult result;
    result.check = SignatureCheck::Malformed;
    if (signatureText.size() > MinisignSignatureFileLimit) {
        return result;
    }
    Lines lines(signatureText);
    const auto untrusted = lines.next();
    const auto blobLine = lines.next();
    const auto trustedLine = lines.next();
    const auto globalLine = lines.next();
    if (!globalLine || !startsWith(*untrusted, SignatureUntrustedPrefix) ||
        untrusted->size() > MinisignCommentLineLimit || !startsWith(*trustedLine, TrustedPrefix) ||
        trustedLine->size() - TrustedPrefix.size() > MinisignTrustedCommentLimit) {
        return result;
    }
    // Nothing but blank lines may follow.
    while (const auto extra = lines.next()) {
        if (!blank(*extra)) {
            return result;
        }
    }
    std::array<std::uint8_t, SignatureBlobBytes> blob{};
    std::array<std::uint8_t, SignatureBytes> globalSignature{};
    if (!decodeExactly(*blobLine, blob) || !decodeExactly(*globalLine, globalSignature)) {
        return result;
    }
    const bool prehashed = blob[0] == 'E' && blob[1] == 'D';
    const bool legacy = blob[0] == 'E' && blob[1] == 'd';
    if (!prehashed && !legacy) {
        return result;
    }
    std::copy_n(blob.begin() + AlgorithmBytes, KeyIdBytes, result.keyId.begin());
    const unsigned char* signature = blob.data() + AlgorithmBytes + KeyIdBytes;
    const std::string_view comment = trustedLine->substr(TrustedPrefix.size());

    const auto known = [&](const MinisignKey& key) { return key.id == result.keyId; };
    if (std::none_of(keys.begin(), keys.end(), known)) {
        result.check = SignatureCheck::UnknownKey;
        return result;
    }
    result.check = SignatureCheck::Invalid;
    if (!sodiumReady()) {
        return result;
    }

    std::array<unsigned char, PrehashBytes> prehash{};
    std::string_view signedBytes = content;
    if (prehashed) {
        if (crypto_generichash(prehash.data(), prehash.size(), bytesOf(content), content.size(),
                               nullptr, 0) != 0) {
            return result;
        }
        signedBytes =
            std::string_view(reinterpret_cast<const char*>(prehash.data()), prehash.size());
    }
    // The global signature covers the signature and the trusted comment, one after the other.
    std::string global(reinterpret_cast<const char*>(signature), SignatureBytes);
    global.append(comment);

    for (const auto& key : keys) {
        if (!known(key)) {
            continue;
        }
        if (crypto_sign_verify_detached(signature, bytesOf(signedBytes), signedBytes.size(),
                                        key.key.data()) == 0 &&
            crypto_sign_verify_detached(globalSignature.data(), bytesOf(global), global.size(),
                                        key.key.data()) == 0) {
            result.check = SignatureCheck::Valid;
            result.trustedComment = std::string(comment);
            return result;
        }
    }
    return result;
}

std::string keyIdText(const std::array<std::uint8_t, 8>& id) {
    constexpr std::string_view Digits = "0123456789ABCDEF";
    std::string text;
    text.reserve(id.size() * 2);
    for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
        text.push_back(Digits[*byte >> 4U]);
        text.push_back(Digits[*byte & 0x0FU]);
    }
    // Without leading zeros, as minisign names a key in its files and messages.
    const auto first = std::min(text.find_first_not_of('0'), text.size() - 1);
    return text.substr(first);
}

} // namespace trelin::signatures
