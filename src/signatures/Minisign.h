// src/signatures/Minisign.h
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>
namespace trelin::signatures {
// One Ed25519 public key with the 8-byte key id minisign gives it.
struct MinisignKey {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 32> key{};

    friend bool operator==(const MinisignKey&, const MinisignKey&) = default;
};
// What a public key file holds: every key it lists, or the first line it could not read.
struct PublicKeyFile {
    std::vector<MinisignKey> keys;
    std::size_t badLine = 0; // 1-based line number of the first line that is neither blank, an "untrusted comment:" line, nor a key; 0 when none
};
// Reads a key file: any number of minisign public keys (each an optional "untrusted comment: ..." line and a base64 line of "Ed" + key id + key), blank lines allowed, CR LF allowed.
PublicKeyFile readPublicKeys(std::string_view text);

enum class SignatureCheck : std::uint8_t {
    Valid,      // signed by one of the keys, signature and trusted comment both verified
    Malformed,  // not a minisign signature file (bad lines, base64, lengths, unknown algorithm)
    UnknownKey, // well-formed, but its key id is none of the keys given
    Invalid,    // the key is known but the signature (or the trusted comment's global signature) does not verify
};
struct SignatureResult {
    SignatureCheck check = SignatureCheck::Malformed;
    std::array<std::uint8_t, 8> keyId{}; // the signature's key id, when it could be read
    std::string trustedComment;          // the text after "trusted comment: ", when Valid
};
// Verifies `content` against the text of a .minisig file. Accepts the prehashed form ("ED": Ed25519 over BLAKE2b-512 of the content, minisign's default) and the legacy one ("Ed": Ed25519 over the content itself); verifies the global signature over signature || trusted comment, as minisign -V does.
SignatureResult verifyDetached(std::string_view content, std::string_view signatureText, std::span<const MinisignKey> keys);
// The key id as minisign prints it (upper-case hex digits without leading zeros, most significant byte first, i.e. the little-endian id bytes reversed), for messages.
std::string keyIdText(const std::array<std::uint8_t, 8>& id);

// The bounds of a signature file, minisign's own: its untrusted comment line (with the prefix)
// and its trusted comment (the text after the prefix). A longer one is Malformed.
inline constexpr std::size_t MinisignCommentLineLimit = 1024;
inline constexpr std::size_t MinisignTrustedCommentLimit = 8192;
// A signature file longer than this is Malformed without being read further.
inline constexpr std::size_t MinisignSignatureFileLimit = 16384;
}
