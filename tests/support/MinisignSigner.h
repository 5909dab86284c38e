#pragma once

#include "signatures/Minisign.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace trelin::testing {

// A minisign key pair made afresh for a test (libsodium's crypto_sign_keypair, a random key id),
// which writes its public key file and signs content into .minisig text as minisign -S does. No
// key is ever written to disk by it, nor kept beyond the object.
class MinisignSigner {
public:
    MinisignSigner();
    // The same key id with a different key pair: what an impostor's key looks like.
    explicit MinisignSigner(const std::array<std::uint8_t, 8>& keyId);

    // The text of a minisign public key file: the untrusted comment line and the base64 line,
    // each ending in LF.
    std::string publicKeyText() const;
    // The base64 line alone (as minisign -P takes it).
    std::string publicKeyLine() const;
    signatures::MinisignKey key() const { return m_public; }
    const std::array<std::uint8_t, 8>& keyId() const { return m_public.id; }

    // The four lines of a .minisig file over `content`: prehashed ("ED", BLAKE2b-512 of the
    // content) by default, legacy ("Ed", the content itself) when asked, with the trusted
    // comment given (one line: it must hold no newline) under the global signature.
    std::string sign(std::string_view content, std::string_view trustedComment = "timestamp:0",
                     bool prehashed = true) const;

    // The Ed25519 signature of bytes by this key pair, for tests that build odd files by hand.
    std::array<std::uint8_t, 64> rawSignature(std::string_view bytes) const;

private:
    signatures::MinisignKey m_public;
    std::array<std::uint8_t, 64> m_secret{};
};

// Standard, padded base64 of bytes (libsodium's original variant).
std::string base64Of(std::string_view bytes);

} // namespace trelin::testing
