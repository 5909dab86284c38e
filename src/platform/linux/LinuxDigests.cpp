// The digests from OpenSSL's libcrypto (EVP). This is the one file that includes its headers.

#include "platform/Digests.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace trelin::platform {
namespace {

// Fetched once: an implicit fetch at every digest would look the algorithm up each time.
const EVP_MD* algorithmOf(DigestKind kind) {
    // The first call fetches all three, whichever kind it asks for. The handles are kept until the
    // process ends, and a fetch that failed stays null, so each later request for that kind throws
    // below.
    static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    static EVP_MD* const sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    const EVP_MD* algorithm = nullptr;
    switch (kind) {
    case DigestKind::Md5:
        algorithm = md5;
        break;
    case DigestKind::Sha1:
        algorithm = sha1;
        break;
    case DigestKind::Sha256:
        algorithm = sha256;
        break;
    }
    if (algorithm == nullptr) {
        throw std::runtime_error("libcrypto offers no such digest");
    }
    return algorithm;
}

// One running digest over a single context, which the hasher owns and uses again for each message.
class LibcryptoHasher final : public Hasher {
public:
    explicit LibcryptoHasher(DigestKind kind) : m_algorithm(algorithmOf(kind)) {
        if (m_context == nullptr) {
            throw std::bad_alloc();
        }
        start();
    }
    ~LibcryptoHasher() override { EVP_MD_CTX_free(m_context); }
    // A copy would hold the same context pointer and free it a second time.
    LibcryptoHasher(const LibcryptoHasher&) = delete;
    LibcryptoHasher& operator=(const LibcryptoHasher&) = delete;

    void add(std::span<const std::byte> bytes) override {
        if (EVP_DigestUpdate(m_context, bytes.data(), bytes.size()) != 1) {
            throw std::runtime_error("libcrypto could not digest");
        }
    }

    DigestValue finish() override {
        DigestValue value;
        unsigned int length = 0;
        // Writes as many bytes as the algorithm yields, 16 for MD5, 20 for SHA-1 and 32 for
        // SHA-256, so `bytes` needs room for 32. The length is not passed on: the caller knows it
        // from the kind.
        if (EVP_DigestFinal_ex(m_context, value.bytes.data(), &length) != 1) {
            throw std::runtime_error("libcrypto could not digest");
        }
        // A finalised context takes no more data until it is initialised again; this lets the next
        // add() begin a new message.
        start();
        return value;
    }

private:
    void start() {
        if (EVP_DigestInit_ex(m_context, m_algorithm, nullptr) != 1) {
            throw std::runtime_error("libcrypto could not digest");
        }
    }

    // Declared before m_context, so it is initialised first: when algorithmOf throws, no context
    // has been made yet.
    const EVP_MD* m_algorithm;
    EVP_MD_CTX* m_context = EVP_MD_CTX_new();
};

} // namespace

std::unique_ptr<Hasher> makeHasher(DigestKind kind) {
    return std::make_unique<LibcryptoHasher>(kind);
}

DigestValue digestOf(DigestKind kind, std::span<const std::byte> bytes) {
    DigestValue value;
    unsigned int length = 0;
    // Digests in one call, with no hasher to create; the result equals one add() of the same bytes
    // followed by finish().
    if (EVP_Digest(bytes.data(), bytes.size(), value.bytes.data(), &length, algorithmOf(kind),
                   nullptr) != 1) {
        throw std::runtime_error("libcrypto could not digest");
    }
    return value;
}

} // namespace trelin::platform
