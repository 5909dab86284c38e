#include "FuzzTargets.h"
#include "ReferenceLookup.h"
#include "platform/linux/LinuxFileSystem.h"
#include "signatures/SignatureDatabase.h"
#include "signatures/TextUnits.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace trelin::fuzz {
namespace {

// One file in a private temporary folder, rewritten for every input and removed at exit.
class ScratchFile {
public:
    ScratchFile() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/trelin-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        m_folder = pattern;
        m_path = m_folder + "/Trelin.db";
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() {
        ::unlink(m_path.c_str());
        ::rmdir(m_folder.c_str());
    }

    const std::string& path() const { return m_path; }

    void write(std::string_view content) const {
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            throw std::runtime_error("cannot write " + m_path);
        }
        while (!content.empty()) {
            const auto put = ::write(fd, content.data(), content.size());
            if (put <= 0) {
                ::close(fd);
                throw std::runtime_error("cannot write " + m_path);
            }
            content.remove_prefix(static_cast<std::size_t>(put));
        }
        ::close(fd);
    }

private:
    std::string m_folder;
    std::string m_path;
};

std::string printable(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\') {
            shown.push_back(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        }
    }
    return shown;
}

std::string answer(const std::optional<std::string>& result) {
    return result ? "\"" + printable(*result) + "\"" : std::string("failure");
}

void checkUnits(std::string_view text) {
    const auto expected = signatures::testing::referenceUnits(text);
    signatures::TextUnitReader reader(text);
    std::string_view unit;
    for (const auto& wanted : expected) {
        if (!reader.next(unit)) {
            throw FuzzFailure("the reader ended before the unit \"" + printable(wanted) + "\"");
        }
        if (unit != wanted) {
            throw FuzzFailure("unit \"" + printable(unit) + "\", expected \"" + printable(wanted) +
                              "\"");
        }
    }
    if (reader.next(unit)) {
        throw FuzzFailure("a unit after the last one: \"" + printable(unit) + "\"");
    }
}

// The number a lenient reading takes a key for: its hexadecimal digits in either case, any
// other character skipped, wrapping at 32 bits. So the checksum of every key written in its
// canonical form is asked, and so is the one each other key could be mistaken for ("065E3",
// "65e3", "-65E3" and "10000065E3" all give 0x65E3).
std::uint32_t leniently(std::string_view key) {
    std::uint32_t number = 0;
    for (const char c : key) {
        if (c >= '0' && c <= '9') {
            number = (number << 4) | static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            number = (number << 4) | static_cast<std::uint32_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            number = (number << 4) | static_cast<std::uint32_t>(c - 'a' + 10);
        }
    }
    return number;
}

// The checksums worth asking for: the one of every unit's key, and some no unit has.
std::vector<std::uint32_t> checksumsOf(std::string_view text) {
    std::vector<std::uint32_t> checksums = {0, 0xFFFFFFFF, 0x80000000, 0x65E3};
    for (const auto& unit : signatures::testing::referenceUnits(text)) {
        checksums.push_back(leniently(std::string_view(unit).substr(0, unit.find(':'))));
        if (checksums.size() > 64) {
            break;
        }
    }
    return checksums;
}

void checkLookups(signatures::SignatureDatabase& database, std::string_view text,
                  const std::vector<std::uint32_t>& checksums, std::optional<std::uint32_t> marked,
                  const char* when) {
    for (const auto checksum : checksums) {
        const auto got = database.lookup(checksum);
        const auto wanted = signatures::testing::referenceLookupInText(text, checksum, marked);
        if (got != wanted) {
            throw FuzzFailure(std::string(when) + ": the checksum " +
                              signatures::testing::keyTextOf(checksum) + " gave " + answer(got) +
                              ", line by line it is " + answer(wanted));
        }
    }
}

} // namespace

void databaseTarget(Input input) {
    static ScratchFile file;
    static platform::LinuxFileSystem files;
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    checkUnits(text);

    const auto checksums = checksumsOf(text);
    // A mark on one of the checksums for half of the inputs, so the mark meets failures and hits.
    const std::optional<std::uint32_t> marked =
        input.size() % 2 == 1 ? std::optional(checksums[input.size() % checksums.size()])
                              : std::nullopt;
    file.write(text);
    signatures::SignatureDatabase database(files, file.path());
    database.setMarkedChecksum(marked);
    checkLookups(database, text, checksums, marked, "first reading");

    // The file rewritten shorter: its stamp changes, so the next lookup must read it again.
    if (!text.empty()) {
        const auto shorter = text.substr(0, text.size() / 2);
        file.write(shorter);
        checkLookups(database, shorter, checksums, marked, "after a rewrite");
    }
}

} // namespace trelin::fuzz
