#include "signatures/HashListReading.h"

#include "signatures/InParallel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

namespace trelin::signatures {

using platform::DigestKind;
using platform::DigestValue;

namespace {

// Each byte's value as a hexadecimal digit, -1 for any other byte.
constexpr std::array<std::int8_t, 256> HexValues = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (std::size_t i = 0; i < 10; ++i) {
        values['0' + i] = static_cast<std::int8_t>(i);
    }
    for (std::size_t i = 0; i < 6; ++i) {
        values['a' + i] = static_cast<std::int8_t>(10 + i);
        values['A' + i] = static_cast<std::int8_t>(10 + i);
    }
    return values;
}();

int hexValue(char digit) {
    return HexValues[static_cast<unsigned char>(digit)];
}

std::optional<DigestKind> kindOfLength(std::size_t hexDigits) {
    for (const auto kind : platform::AllDigestKinds) {
        if (platform::digestLength(kind) * 2 == hexDigits) {
            return kind;
        }
    }
    return std::nullopt;
}

bool holds(HashListKind list, DigestKind kind) {
    switch (list) {
    case HashListKind::Md5:
        return kind == DigestKind::Md5;
    case HashListKind::Sha:
        return kind == DigestKind::Sha1 || kind == DigestKind::Sha256;
    case HashListKind::Allow:
        return true;
    }
    return false;
}

struct ParsedLine {
    DigestKind kind;
    DigestValue digest;
    std::uint64_t length; // 0: any
    std::string_view name;
};

// One line, without its line end; the damage's kind when it is no signature.
std::optional<HashListDamage::Kind> parseLine(HashListKind list, std::string_view line,
                                              ParsedLine& parsed) {
    using Damage = HashListDamage::Kind;
    const auto firstColon = line.find(':');
    const auto secondColon =
        firstColon == std::string_view::npos ? firstColon : line.find(':', firstColon + 1);
    if (secondColon == std::string_view::npos) {
        return Damage::MissingField;
    }
    const auto hash = line.substr(0, firstColon);
    const auto size = line.substr(firstColon + 1, secondColon - firstColon - 1);
    parsed.name = line.substr(secondColon + 1);

    const auto kind = kindOfLength(hash.size());
    if (!kind) {
        return Damage::BadHash;
    }
    // Checked and converted in one pass: a million lines are read at every start.
    parsed.digest = {};
    int invalid = 0;
    for (std::size_t i = 0; i < hash.size(); i += 2) {
        const int high = hexValue(hash[i]);
        const int low = hexValue(hash[i + 1]);
        invalid |= high | low;
        parsed.digest.bytes[i / 2] = static_cast<std::uint8_t>((high << 4) | low);
    }
    if (invalid < 0) {
        return Damage::BadHash;
    }
    if (!holds(list, *kind)) {
        return Damage::WrongHashKind;
    }
    parsed.kind = *kind;

    if (size == "*") {
        parsed.length = 0;
    } else {
        constexpr std::uint64_t Most = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t value = 0;
        if (size.empty()) {
            return Damage::BadSize;
        }
        for (const char c : size) {
            if (c < '0' || c > '9' || value > (Most - static_cast<unsigned>(c - '0')) / 10) {
                return Damage::BadSize;
            }
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        // An empty file is never examined, so a line for one could never match.
        if (value == 0) {
            return Damage::BadSize;
        }
        parsed.length = value;
    }
    if (parsed.name.empty()) {
        return Damage::EmptyName;
    }
    return std::nullopt;
}

} // namespace

namespace {

// The shortest sound line takes 37 bytes with its line end (an MD5, ":1:" and one letter).
constexpr std::size_t ShortestLine = 37;

void parsePiece(HashListKind kind, std::string_view text, HashListPiece& piece) {
    const std::size_t mostLines = text.size() / ShortestLine + 1;
    if (kind == HashListKind::Sha) {
        piece.sha1.reserve(mostLines);
    } else {
        piece.md5.reserve(mostLines);
    }
    piece.names.reserve(text.size(), mostLines);
    std::size_t start = 0;
    while (start < text.size()) {
        ++piece.lineEnds;
        const auto end = text.find('\n', start);
        std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        if (line.size() > HashListLineLimit) {
            piece.damage = HashListDamage{.kind = HashListDamage::Kind::LineTooLong,
                                          .list = kind,
                                          .line = piece.lineEnds,
                                          .text = std::string(line.substr(0, 64))};
            return;
        }
        ParsedLine parsed{};
        if (const auto damage = parseLine(kind, line, parsed)) {
            piece.damage = HashListDamage{
                .kind = *damage, .list = kind, .line = piece.lineEnds, .text = std::string(line)};
            return;
        }
        const auto order = static_cast<std::uint32_t>(piece.names.size());
        switch (parsed.kind) {
        case DigestKind::Md5:
            piece.md5.push_back({DigestTable<2>::wordsOf(parsed.digest), parsed.length, order});
            break;
        case DigestKind::Sha1:
            piece.sha1.push_back({DigestTable<3>::wordsOf(parsed.digest), parsed.length, order});
            break;
        case DigestKind::Sha256:
            piece.sha256.push_back({DigestTable<4>::wordsOf(parsed.digest), parsed.length, order});
            break;
        }
        piece.names.add(parsed.name);
    }
}

// Cuts a file into pieces of whole lines. One thread uses it at a time.
class PieceSource {
public:
    explicit PieceSource(platform::InputFile& file) : m_file(file) {}

    // Fills `buffer` (HashListPieceSize bytes) with the next piece and gives its length: whole
    // lines, and at the end of the file what is left. 0 when nothing is left, or reading
    // ended: at the end, on a failed read, past the size limit.
    std::size_t next(std::byte* buffer) {
        if (m_ended) {
            return 0;
        }
        std::size_t filled = m_carried;
        std::memcpy(buffer, m_carry.get(), m_carried);
        m_carried = 0;
        bool atEnd = false;
        while (filled < HashListPieceSize) {
            const auto got = m_file.read({buffer + filled, HashListPieceSize - filled});
            if (!got) {
                m_ended = true;
                m_failed = true;
                return 0;
            }
            if (*got == 0) {
                atEnd = true;
                break;
            }
            filled += *got;
            m_total += *got;
        }
        if (m_total > HashListFileLimit) {
            m_ended = true;
            m_tooLarge = true;
            return 0;
        }
        if (atEnd) {
            m_ended = true;
            return filled;
        }
        const auto* const chars = reinterpret_cast<const char*>(buffer);
        const auto lastEnd = std::string_view(chars, filled).rfind('\n');
        if (lastEnd == std::string_view::npos) {
            // A line longer than a piece: the piece shows it too long, and is the last.
            m_ended = true;
            return filled;
        }
        m_carried = filled - (lastEnd + 1);
        std::memcpy(m_carry.get(), buffer + lastEnd + 1, m_carried);
        return lastEnd + 1;
    }

    bool failed() const { return m_failed; }
    bool tooLarge() const { return m_tooLarge; }

private:
    platform::InputFile& m_file;
    std::unique_ptr<std::byte[]> m_carry = std::make_unique<std::byte[]>(HashListPieceSize);
    std::size_t m_carried = 0; // the start of a line the last piece cut off
    std::uint64_t m_total = 0;
    bool m_ended = false;
    bool m_failed = false;
    bool m_tooLarge = false;
};

// The threads that read and parse one list: each takes the next piece under the lock, then
// parses it with the lock released.
class ListReader {
public:
    ListReader(HashListKind kind, platform::InputFile& file) : m_kind(kind), m_source(file) {}

    void work() {
        try {
            const auto buffer = std::make_unique_for_overwrite<std::byte[]>(HashListPieceSize);
            for (;;) {
                HashListPiece* piece = nullptr;
                std::size_t number = 0;
                std::size_t length = 0;
                {
                    const std::lock_guard lock(m_mutex);
                    // Past a damaged piece nothing more is needed.
                    if (m_failure || m_damagedPiece != NoPiece) {
                        return;
                    }
                    length = m_source.next(buffer.get());
                    if (length == 0) {
                        return;
                    }
                    number = m_pieces.size();
                    piece = &m_pieces.emplace_back(); // a deque: the others' stay where they are
                }
                parsePiece(m_kind,
                           std::string_view(reinterpret_cast<const char*>(buffer.get()), length),
                           *piece);
                if (piece->damage) {
                    const std::lock_guard lock(m_mutex);
                    m_damagedPiece = std::min(m_damagedPiece, number);
                }
            }
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            if (!m_failure) {
                m_failure = std::current_exception();
            }
        }
    }

    // Once every thread is done.
    ReadHashList result() {
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
        ReadHashList read;
        std::size_t lineBase = 0;
        for (std::size_t i = 0; i < m_pieces.size() && i <= m_damagedPiece; ++i) {
            if (i == m_damagedPiece) {
                read.damage = std::move(m_pieces[i].damage);
                read.damage->line += lineBase;
                return read;
            }
            lineBase += m_pieces[i].lineEnds;
            read.pieces.push_back(std::move(m_pieces[i]));
        }
        if (m_source.failed()) {
            read.damage = HashListDamage{.kind = HashListDamage::Kind::Unreadable, .list = m_kind};
        } else if (m_source.tooLarge()) {
            read.damage = HashListDamage{.kind = HashListDamage::Kind::TooLarge, .list = m_kind};
        }
        return read;
    }

private:
    static constexpr std::size_t NoPiece = std::numeric_limits<std::size_t>::max();

    const HashListKind m_kind;
    std::mutex m_mutex; // guards all below
    PieceSource m_source;
    std::deque<HashListPiece> m_pieces;
    std::size_t m_damagedPiece = NoPiece; // the first piece found damaged
    std::exception_ptr m_failure;
};

// Threads for a list of `length` bytes: one a piece, at most loadThreads().
std::size_t threadsFor(std::uint64_t length) {
    const std::uint64_t pieces = length / HashListPieceSize + 1;
    return static_cast<std::size_t>(std::min<std::uint64_t>(pieces, loadThreads()));
}

} // namespace

ReadHashList readHashList(HashListKind kind, platform::InputFile& file) {
    ListReader reader(kind, file);
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < threadsFor(file.length()); ++i) {
        try {
            helpers.emplace_back([&reader] { reader.work(); });
        } catch (const std::system_error&) {
            break; // fewer threads: the others read the rest
        }
    }
    reader.work();
    for (auto& helper : helpers) {
        helper.join();
    }
    return reader.result();
}

} // namespace trelin::signatures
