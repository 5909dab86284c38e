// The digests from the system's CNG (BCrypt), which gives the standard MD5, SHA-1 and SHA-256.

#include "platform/Digests.h"

// clang-format off: windows.h comes before the system headers that build on it.
#include <windows.h>
// clang-format on

#include <bcrypt.h>
#include <limits>
#include <stdexcept>

namespace trelin::platform {
namespace {

void check(NTSTATUS status) {
    if (!BCRYPT_SUCCESS(status)) {
        throw std::runtime_error("CNG could not digest");
    }
}

BCRYPT_ALG_HANDLE openAlgorithm(LPCWSTR name) {
    BCRYPT_ALG_HANDLE handle = nullptr;
    check(BCryptOpenAlgorithmProvider(&handle, name, nullptr, 0));
    return handle;
}

// Opened once and shared by every thread: a provider handle may be, its hashes may not.
BCRYPT_ALG_HANDLE algorithmOf(DigestKind kind) {
    switch (kind) {
    case DigestKind::Md5: {
        static const BCRYPT_ALG_HANDLE md5 = openAlgorithm(BCRYPT_MD5_ALGORITHM);
        return md5;
    }
    case DigestKind::Sha1: {
        static const BCRYPT_ALG_HANDLE sha1 = openAlgorithm(BCRYPT_SHA1_ALGORITHM);
        return sha1;
    }
    case DigestKind::Sha256: {
        static const BCRYPT_ALG_HANDLE sha256 = openAlgorithm(BCRYPT_SHA256_ALGORITHM);
        return sha256;
    }
    }
    throw std::runtime_error("CNG offers no such digest");
}

class CngHasher final : public Hasher {
public:
    explicit CngHasher(DigestKind kind) : m_kind(kind) { start(); }
    ~CngHasher() override { BCryptDestroyHash(m_hash); }
    CngHasher(const CngHasher&) = delete;
    CngHasher& operator=(const CngHasher&) = delete;

    void add(std::span<const std::byte> bytes) override {
        // BCryptHashData takes a ULONG length: a larger piece goes in parts.
        constexpr std::size_t Most = std::numeric_limits<ULONG>::max();
        while (!bytes.empty()) {
            const auto part = bytes.first(bytes.size() < Most ? bytes.size() : Most);
            // CNG does not change the input; its signature only lacks the const.
            check(BCryptHashData(m_hash,
                                 reinterpret_cast<PUCHAR>(const_cast<std::byte*>(part.data())),
                                 static_cast<ULONG>(part.size()), 0));
            bytes = bytes.subspan(part.size());
        }
    }

    DigestValue finish() override {
        DigestValue value;
        check(BCryptFinishHash(m_hash, value.bytes.data(), static_cast<ULONG>(digestLength(m_kind)),
                               0));
        BCryptDestroyHash(m_hash);
        m_hash = nullptr;
        start();
        return value;
    }

private:
    void start() {
        // No object buffer: the system keeps the hash's state itself.
        check(BCryptCreateHash(algorithmOf(m_kind), &m_hash, nullptr, 0, nullptr, 0, 0));
    }

    DigestKind m_kind;
    BCRYPT_HASH_HANDLE m_hash = nullptr;
};

} // namespace

std::unique_ptr<Hasher> makeHasher(DigestKind kind) {
    return std::make_unique<CngHasher>(kind);
}

DigestValue digestOf(DigestKind kind, std::span<const std::byte> bytes) {
    CngHasher hasher(kind);
    hasher.add(bytes);
    return hasher.finish();
}

} // namespace trelin::platform
