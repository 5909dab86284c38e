#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace trelin::platform {

// The whole-file digests the hash signatures name. Each system computes them with its own
// well-kept library (libcrypto on Linux, CNG on Windows); both give the standard values.
enum class DigestKind : std::uint8_t { Md5, Sha1, Sha256 };
inline constexpr std::size_t DigestKindCount = 3;
inline constexpr std::array<DigestKind, DigestKindCount> AllDigestKinds = {
    DigestKind::Md5, DigestKind::Sha1, DigestKind::Sha256};

constexpr std::size_t digestLength(DigestKind kind) {
    switch (kind) {
    case DigestKind::Md5:
        return 16;
    case DigestKind::Sha1:
        return 20;
    case DigestKind::Sha256:
        return 32;
    }
    return 0;
}

// How the digest is named where a user reads it ("MD5", "SHA-1", "SHA-256").
std::string_view digestName(DigestKind kind);

// A digest's bytes; those past digestLength(kind) are zero, so values of one kind compare as
// their digests do.
struct DigestValue {
    std::array<std::uint8_t, 32> bytes{};

    friend auto operator<=>(const DigestValue&, const DigestValue&) = default;
};

// The digest in lowercase hexadecimal, as the common digest tools print it.
std::string digestText(DigestKind kind, const DigestValue& value);

// A digest computed piece by piece, for content that is not held whole in memory.
class Hasher {
public:
    virtual ~Hasher() = default;
    virtual void add(std::span<const std::byte> bytes) = 0;
    // The digest of everything added since it was made or last finished; it then starts anew.
    virtual DigestValue finish() = 0;
};

std::unique_ptr<Hasher> makeHasher(DigestKind kind);

// The digest of `bytes` in one call.
DigestValue digestOf(DigestKind kind, std::span<const std::byte> bytes);

} // namespace trelin::platform
