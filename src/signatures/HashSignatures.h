#pragma once

#include "platform/ByteBuffer.h"
#include "platform/Digests.h"
#include "platform/FileSystem.h"
#include "signatures/DigestTable.h"
#include "signatures/HashNames.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::signatures {

// The files of whole-file hash signatures, told apart by the ending of their names. Each line
// is HASH:SIZE:NAME: the digest in hexadecimal (either case; its length tells MD5, SHA-1 or
// SHA-256), the file's length in bytes or "*" for any length, and the virus name (the rest of
// the line). An allow list has the same lines; the name only says why.
enum class HashListKind : std::uint8_t {
    Md5,   // ".hdb": MD5 only
    Sha,   // ".hsb": SHA-1 or SHA-256
    Allow, // ".fp": any of the three; a file it names is never reported
};

// The kind of a file by its name's ending (any case); nothing for any other name.
std::optional<HashListKind> hashListKindOf(std::string_view fileName);

// A line longer than this is damage: no signature needs it, and the damage names the line.
inline constexpr std::size_t HashListLineLimit = 1024;
// A file longer than this is not read (a million MD5 lines take about 60 MiB).
inline constexpr std::uint64_t HashListFileLimit = std::uint64_t{512} << 20U;

// What keeps a hash list from being used, and where: the front ends word it. A damaged file is
// used not at all, so what it says is never half taken.
struct HashListDamage {
    enum class Kind : std::uint8_t {
        Missing,         // nothing at a path the user named
        NotARegularFile, // a link, a folder or a device: never read through
        Unreadable,      // it cannot be opened or read
        TooLarge,        // longer than HashListFileLimit, or more than memory holds
        LineTooLong,     // a line longer than HashListLineLimit
        MissingField,    // a line without two colons
        BadHash,         // the hash is not 32, 40 or 64 hexadecimal digits
        WrongHashKind,   // a hash of a kind the file does not hold (an SHA-256 in a .hdb)
        BadSize,         // the size is neither "*" nor a whole number of bytes above zero
        EmptyName,       // nothing after the second colon
    };
    Kind kind;
    HashListKind list = HashListKind::Md5;
    std::size_t line = 0; // counted from 1; 0 for what concerns the whole file
    std::string text{};   // the line's bytes (their first part for a line too long)

    friend bool operator==(const HashListDamage&, const HashListDamage&) = default;
};

// A set of digest kinds: those a file needs computed.
class DigestSet {
public:
    void add(platform::DigestKind kind) { m_bits |= bit(kind); }
    bool has(platform::DigestKind kind) const { return (m_bits & bit(kind)) != 0; }
    bool empty() const { return m_bits == 0; }
    DigestSet operator|(DigestSet other) const {
        DigestSet both;
        both.m_bits = static_cast<std::uint8_t>(m_bits | other.m_bits);
        return both;
    }
    friend bool operator==(DigestSet, DigestSet) = default;

private:
    static std::uint8_t bit(platform::DigestKind kind) {
        return static_cast<std::uint8_t>(1U << static_cast<unsigned>(kind));
    }
    std::uint8_t m_bits = 0;
};

// The loaded hash signatures and allow lists. Lookups search sorted tables (DigestTable: like
// the CRC index, a file's hashes cannot be chosen to make them slow), and which digests a file
// needs is decided by its length alone, so a file whose length no line names costs nothing.
class HashSignatures {
public:
    // Reads an open file to its end as a list of `kind` and adds its lines; the damage of its
    // first damaged line (or that it could not be read, or is too large), and then nothing of
    // it is added. A large list is read and parsed on several threads (readHashList).
    std::optional<HashListDamage> add(HashListKind kind, platform::InputFile& file);
    // The same for a list's text.
    std::optional<HashListDamage> add(HashListKind kind, const platform::ByteBuffer& text);

    bool empty() const { return m_lineCount == 0; }
    std::size_t signatureCount() const { return m_signatureCount; }
    std::size_t allowedCount() const { return m_lineCount - m_signatureCount; }

    // The digests the signatures, or the allow lists, need of a file of `length` bytes: the
    // kinds with a line of that length or of any length.
    DigestSet signatureKindsFor(std::uint64_t length) const;
    DigestSet allowedKindsFor(std::uint64_t length) const;
    // A number that changes with the kinds and lengths the lines name (of signatures and allow
    // lists apart), and with nothing else: what decides every plan made with them. Two loads
    // of the same number plan every file alike.
    std::uint64_t plansFingerprint() const;

    // The name of the first line (in the order added) naming this digest and length; nothing
    // when none does.
    std::optional<std::string_view> nameOf(platform::DigestKind kind,
                                           const platform::DigestValue& digest,
                                           std::uint64_t length) const;
    // Whether an allow list names this digest and length.
    bool allows(platform::DigestKind kind, const platform::DigestValue& digest,
                std::uint64_t length) const;

private:
    // The lines of each digest kind.
    struct Tables {
        DigestTable<2> md5;
        DigestTable<3> sha1;
        DigestTable<4> sha256;
    };
    // Calls `use` with the table of `kind`.
    template <typename Use>
    static auto withTable(const Tables& tables, platform::DigestKind kind, Use&& use);
    static DigestSet kindsFor(const Tables& tables, std::uint64_t length);
    static std::optional<std::uint32_t> firstOrder(const Tables& tables, platform::DigestKind kind,
                                                   const platform::DigestValue& digest,
                                                   std::uint64_t length);

    // The names of the lines from `firstOrder` on, in order.
    struct NameBlock {
        std::uint32_t firstOrder;
        HashNames names;
    };
    std::string_view nameAt(std::uint32_t order) const;

    Tables m_signatures;
    Tables m_allowed;
    std::vector<NameBlock> m_nameBlocks; // by their first order
    std::size_t m_lineCount = 0;         // the lines added: the next line's order
    std::size_t m_signatureCount = 0;
};

// No hash signatures, for a scan that has none.
const HashSignatures& noHashSignatures();

} // namespace trelin::signatures
