#include "signatures/HashSignatures.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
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
    if (!kind || !std::all_of(hash.begin(), hash.end(), [](char c) { return hexValue(c) >= 0; })) {
        return Kind::BadHash;
    }
    if (!holds(list, *kind)) {
        return Kind::WrongHashKind;
    }
    parsed.kind = *kind;
    parsed.digest = {};
    for (std::size_t i = 0; i < hash.size(); i += 2) {
        parsed.digest.bytes[i / 2] =
            static_cast<std::uint8_t>((hexValue(hash[i]) << 4) | hexValue(hash[i + 1]));
    }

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

std::optional<HashListDamage> HashSignatures::add(HashListKind kind, platform::ByteBuffer text) {
    const std::string_view all = text.text();
    if (all.size() > HashListFileLimit) {
        return HashListDamage{.kind = HashListDamage::Kind::TooLarge, .list = kind};
    }
    Tables& tables = kind == HashListKind::Allow ? m_allowed : m_signatures;
    // Room for every line at once: a million lines are not copied again and again.
    const auto lineCount = static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1;
    std::vector<std::string_view> names;
    names.reserve(lineCount);
    std::array<std::vector<Keyed>, platform::DigestKindCount> added;
    if (kind == HashListKind::Md5) {
        added[static_cast<std::size_t>(DigestKind::Md5)].reserve(lineCount);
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
        added[static_cast<std::size_t>(parsed.kind)].push_back(
            keyed(parsed.digest, parsed.length, static_cast<std::uint32_t>(order)));
        names.push_back(parsed.name);
    }
    // Sound: only now does any of it count.
    for (std::size_t k = 0; k < platform::DigestKindCount; ++k) {
        if (added[k].empty()) {
            continue;
        }
        if (tables[k].lines.empty()) {
            tables[k].lines = std::move(added[k]);
        } else {
            tables[k].lines.insert(tables[k].lines.end(), added[k].begin(), added[k].end());
        }
        tables[k].sortAndIndex();
    }
    m_names.insert(m_names.end(), names.begin(), names.end());
    if (kind != HashListKind::Allow) {
        m_signatureCount += names.size();
    }
    m_texts.push_back(std::move(text));
    return std::nullopt;
}

HashSignatures::Keyed HashSignatures::keyed(const DigestValue& digest, std::uint64_t length,
                                            std::uint32_t order) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix = (prefix << 8U) | digest.bytes[i];
    }
    return {prefix, digest, length, order};
}

void HashSignatures::Table::sortAndIndex() {
    std::sort(lines.begin(), lines.end());
    lengths.clear();
    anyLength = false;
    lengths.reserve(lines.size());
    for (const auto& line : lines) {
        if (line.length == 0) {
            anyLength = true;
        } else {
            lengths.push_back(line.length);
        }
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    lengths.shrink_to_fit();
}

bool HashSignatures::Table::hasLength(std::uint64_t length) const {
    return anyLength || std::binary_search(lengths.begin(), lengths.end(), length);
}

std::optional<std::uint32_t> HashSignatures::Table::firstOrder(const DigestValue& digest,
                                                               std::uint64_t length) const {
    std::optional<std::uint32_t> first;
    // The lines of exactly this length, then those of any length: the earlier one wins.
    for (const std::uint64_t wanted : {length, std::uint64_t{0}}) {
        const auto found = std::lower_bound(lines.begin(), lines.end(), keyed(digest, wanted, 0));
        if (found != lines.end() && found->digest == digest && found->length == wanted &&
            (!first || found->order < *first)) {
            first = found->order;
        }
    }
    return first;
}

DigestSet HashSignatures::kindsFor(const Tables& tables, std::uint64_t length) {
    DigestSet kinds;
    if (length == 0) {
        return kinds;
    }
    for (const auto kind : platform::AllDigestKinds) {
        if (tables[static_cast<std::size_t>(kind)].hasLength(length)) {
            kinds.add(kind);
        }
    }
    return kinds;
}

DigestSet HashSignatures::signatureKindsFor(std::uint64_t length) const {
    return kindsFor(m_signatures, length);
}

DigestSet HashSignatures::allowedKindsFor(std::uint64_t length) const {
    return kindsFor(m_allowed, length);
}

std::optional<std::string_view> HashSignatures::nameOf(DigestKind kind, const DigestValue& digest,
                                                       std::uint64_t length) const {
    if (length == 0) {
        return std::nullopt;
    }
    const auto order = m_signatures[static_cast<std::size_t>(kind)].firstOrder(digest, length);
    if (!order) {
        return std::nullopt;
    }
    return m_names[*order];
}

bool HashSignatures::allows(DigestKind kind, const DigestValue& digest,
                            std::uint64_t length) const {
    return length != 0 &&
           m_allowed[static_cast<std::size_t>(kind)].firstOrder(digest, length).has_value();
}

const HashSignatures& noHashSignatures() {
    static const HashSignatures none;
    return none;
}

} // namespace trelin::signatures
