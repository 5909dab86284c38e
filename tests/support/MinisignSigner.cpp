/*
 * Makes Ed25519 key pairs with libsodium and writes the public key, and signatures over content,
 * as minisign text. Both constructors fill the key id, the public key and the secret key; the
 * const methods only read them, so one object can sign many times. Signing goes through
 * rawSignature, and binary data reaches the text through base64Of. The constructors and base64Of
 * call initialise first, because libsodium has to be set up before it is used.
 */
#include "support/MinisignSigner.h"

#include <algorithm>
#include <sodium.h>
#include <stdexcept>

namespace trelin::testing {

namespace {

void initialise() {
    // sodium_init gives 0 the first time, 1 when the library is already set up and -1 on failure.
    // The static keeps the first outcome, so after a failure each later call throws as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw std::runtime_error("sodium_init failed");
    }
}

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

std::string_view textOf(const std::uint8_t* bytes, std::size_t length) {
    return {reinterpret_cast<const char*>(bytes), length};
}

} // namespace

std::string base64Of(std::string_view bytes) {
    initialise();
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytesOf(bytes), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the closing zero: 3 bytes ask for 5 characters, four of base64 and
    // the zero, which is cut off here.
    text.resize(text.find('\0'));
    return text;
}

MinisignSigner::MinisignSigner() {
    initialise();
    randombytes_buf(m_public.id.data(), m_public.id.size());
    crypto_sign_keypair(m_public.key.data(), m_secret.data());
}

MinisignSigner::MinisignSigner(const std::array<std::uint8_t, 8>& keyId) {
    initialise();
    m_public.id = keyId;
    crypto_sign_keypair(m_public.key.data(), m_secret.data());
}

std::string MinisignSigner::publicKeyLine() const {
    // The blob is 2 + 8 + 32 = 42 bytes, which makes 56 characters of base64 without padding.
    std::string blob = "Ed";
    blob.append(textOf(m_public.id.data(), m_public.id.size()));
    blob.append(textOf(m_public.key.data(), m_public.key.size()));
    return base64Of(blob);
}

std::string MinisignSigner::publicKeyText() const {
    return "untrusted comment: minisign public key " + signatures::keyIdText(m_public.id) + "\n" +
           publicKeyLine() + "\n";
}

std::array<std::uint8_t, 64> MinisignSigner::rawSignature(std::string_view bytes) const {
    std::array<std::uint8_t, 64> signature{};
    crypto_sign_detached(signature.data(), nullptr, bytesOf(bytes), bytes.size(), m_secret.data());
    return signature;
}

std::string MinisignSigner::sign(std::string_view content, std::string_view trustedComment,
                                 bool prehashed) const {
    std::array<std::uint8_t, 64> signature{};
    if (prehashed) {
        std::array<std::uint8_t, 64> hash{};
        crypto_generichash(hash.data(), hash.size(), bytesOf(content), content.size(), nullptr, 0);
        signature = rawSignature(textOf(hash.data(), hash.size()));
    } else {
        signature = rawSignature(content);
    }
    std::string blob = prehashed ? "ED" : "Ed";
    blob.append(textOf(m_public.id.data(), m_public.id.size()));
    blob.append(textOf(signature.data(), signature.size()));

    // The global signature covers the 64 raw signature bytes followed by the comment's text alone,
    // without its "trusted comment: " label or the line end. A change to either part makes it
    // fail.
    std::string global(textOf(signature.data(), signature.size()));
    global.append(trustedComment);
    const auto globalSignature = rawSignature(global);

    return "untrusted comment: signature from trelin test secret key\n" + base64Of(blob) + "\n" +
           "trusted comment: " + std::string(trustedComment) + "\n" +
           base64Of(textOf(globalSignature.data(), globalSignature.size())) + "\n";
}

} // namespace trelin::testing
