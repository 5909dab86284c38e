#include "signatures/HashSignatures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace trelin::signatures {

using platform::DigestKind;
using platform::DigestValue;

namespace {

bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) {
        return false;
    }
    const auto tail = text.substr(text.size() - ending.size());
    return std::equal(tail.begin(), tail.end(), ending.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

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
    using Kind = HashListDamage::Kind;
    const auto firstColon = line.find(':');
    const auto secondColon =
        firstColon == std::string_view::npos ? firstColon : line.find(':', firstColon + 1);
    if (secondColon == std::string_view::npos) {
        return Kind::MissingField;
    }
    const auto hash = line.substr(0, firstColon);
    const auto size = line.substr(firstColon + 1, secondColon - firstColon - 1);
    parsed.name = line.substr(secondColon + 1);

    const auto kind = kindOfLength(hash.size());
    if (!kind) {
        return Kind::BadHash;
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
        return Kind::BadHash;
    }
    if (!holds(list, *kind)) {
        return Kind::WrongHashKind;
    }
    parsed.kind = *kind;

    if (size == "*") {
        parsed.length = 0;
    } else {
        constexpr std::uint64_t Most = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t value = 0;
        if (size.empty()) {
            return Kind::BadSize;
        }
        for (const char c : size) {
            if (c < '0' || c > '9' || value > (Most - static_cast<unsigned>(c - '0')) / 10) {
                return Kind::BadSize;
            }
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        // An empty file is never examined, so a line for one could never match.
        if (value == 0) {
            return Kind::BadSize;
        }
        parsed.length = value;
    }
    if (parsed.name.empty()) {
        return Kind::EmptyName;
    }
    return std::nullopt;
}

} // namespace

std::optional<HashListKind> hashListKindOf(std::string_view fileName) {
    if (endsWithIgnoringCase(fileName, ".hdb")) {
        return HashListKind::Md5;
    }
    if (endsWithIgnoringCase(fileName, ".hsb")) {
        return HashListKind::Sha;
    }
    if (endsWithIgnoringCase(fileName, ".fp")) {
        return HashListKind::Allow;
    }
    return std::nullopt;
}

template <typename Use>
auto HashSignatures::withTable(const Tables& tables, DigestKind kind, Use&& use) {
    switch (kind) {
    case DigestKind::Md5:
        return use(tables.md5);
    case DigestKind::Sha1:
        return use(tables.sha1);
    case DigestKind::Sha256:
        break;
    }
    return use(tables.sha256);
}

std::optional<HashListDamage> HashSignatures::add(HashListKind kind, platform::ByteBuffer text) {
    const std::string_view all = text.text();
    if (all.size() > HashListFileLimit) {
        return HashListDamage{.kind = HashListDamage::Kind::TooLarge, .list = kind};
    }
    // Room for as many lines as the text could hold (the shortest sound line takes 37 bytes
    // with its line end), so a million lines are not copied again and again; room never
    // written costs no memory.
    const std::size_t mostLines = all.size() / 37 + 1;
    std::vector<std::string_view> names;
    names.reserve(mostLines);
    std::vector<DigestTable<2>::Line> md5;
    std::vector<DigestTable<3>::Line> sha1;
    std::vector<DigestTable<4>::Line> sha256;
    if (kind == HashListKind::Sha) {
        sha1.reserve(mostLines);
    } else {
        md5.reserve(mostLines);
    }
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < all.size()) {
        ++lineNumber;
        const auto end = all.find('\n', start);
        std::string_view line =
            all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? all.size() : end + 1;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        if (line.size() > HashListLineLimit) {
            return HashListDamage{.kind = HashListDamage::Kind::LineTooLong,
                                  .list = kind,
                                  .line = lineNumber,
                                  .text = std::string(line.substr(0, 64))};
        }
        ParsedLine parsed{};
        if (const auto damage = parseLine(kind, line, parsed)) {
            return HashListDamage{
                .kind = *damage, .list = kind, .line = lineNumber, .text = std::string(line)};
        }
        const auto order = m_names.size() + names.size();
        if (order >= std::numeric_limits<std::uint32_t>::max()) {
            return HashListDamage{.kind = HashListDamage::Kind::TooLarge, .list = kind};
        }
        const auto place = static_cast<std::uint32_t>(order);
        switch (parsed.kind) {
        case DigestKind::Md5:
            md5.push_back({DigestTable<2>::wordsOf(parsed.digest), parsed.length, place});
            break;
        case DigestKind::Sha1:
            sha1.push_back({DigestTable<3>::wordsOf(parsed.digest), parsed.length, place});
            break;
        case DigestKind::Sha256:
            sha256.push_back({DigestTable<4>::wordsOf(parsed.digest), parsed.length, place});
            break;
        }
        names.push_back(parsed.name);
    }
    // Sound: only now does any of it count, and only once all of it has room.
    Tables& tables = kind == HashListKind::Allow ? m_allowed : m_signatures;
    std::optional<DigestTable<2>> newMd5;
    std::optional<DigestTable<3>> newSha1;
    std::optional<DigestTable<4>> newSha256;
    if (!md5.empty()) {
        newMd5 = tables.md5.with(md5);
    }
    if (!sha1.empty()) {
        newSha1 = tables.sha1.with(sha1);
    }
    if (!sha256.empty()) {
        newSha256 = tables.sha256.with(sha256);
    }
    const std::size_t added = names.size();
    if (!m_names.empty()) {
        names.insert(names.begin(), m_names.begin(), m_names.end());
    }
    m_texts.reserve(m_texts.size() + 1);
    if (newMd5) {
        tables.md5 = std::move(*newMd5);
    }
    if (newSha1) {
        tables.sha1 = std::move(*newSha1);
    }
    if (newSha256) {
        tables.sha256 = std::move(*newSha256);
    }
    m_names = std::move(names);
    if (kind != HashListKind::Allow) {
        m_signatureCount += added;
    }
    m_texts.push_back(std::move(text));
    return std::nullopt;
}

DigestSet HashSignatures::kindsFor(const Tables& tables, std::uint64_t length) {
    DigestSet kinds;
    if (length == 0) {
        return kinds;
    }
    for (const auto kind : platform::AllDigestKinds) {
        if (withTable(tables, kind, [&](const auto& table) { return table.hasLength(length); })) {
            kinds.add(kind);
        }
    }
    return kinds;
}

std::optional<std::uint32_t> HashSignatures::firstOrder(const Tables& tables, DigestKind kind,
                                                        const DigestValue& digest,
                                                        std::uint64_t length) {
    if (length == 0) {
        return std::nullopt;
    }
    return withTable(tables, kind, [&](const auto& table) {
        return table.firstOrder(table.wordsOf(digest), length);
    });
}

DigestSet HashSignatures::signatureKindsFor(std::uint64_t length) const {
    return kindsFor(m_signatures, length);
}

DigestSet HashSignatures::allowedKindsFor(std::uint64_t length) const {
    return kindsFor(m_allowed, length);
}

std::optional<std::string_view> HashSignatures::nameOf(DigestKind kind, const DigestValue& digest,
                                                       std::uint64_t length) const {
    const auto order = firstOrder(m_signatures, kind, digest, length);
    if (!order) {
        return std::nullopt;
    }
    return m_names[*order];
}

bool HashSignatures::allows(DigestKind kind, const DigestValue& digest,
                            std::uint64_t length) const {
    return firstOrder(m_allowed, kind, digest, length).has_value();
}

const HashSignatures& noHashSignatures() {
    static const HashSignatures none;
    return none;
}

} // namespace trelin::signatures
