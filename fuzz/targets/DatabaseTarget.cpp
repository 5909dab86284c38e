#include "FuzzTargets.h"
#include "ReferenceLookup.h"
#include "platform/linux/LinuxFileSystem.h"
#include "signatures/SignatureDatabase.h"
#include "signatures/TextUnits.h"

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

// The keys worth asking for: every unit's own, the end line's, and some no unit has.
std::vector<std::string> keysOf(std::string_view text) {
    std::vector<std::string> keys = {"Selesai", "0", "FFFFFFFF", ""};
    for (const auto& unit : signatures::testing::referenceUnits(text)) {
        keys.push_back(unit.substr(0, unit.find(':')));
        if (keys.size() > 64) {
            break;
        }
    }
    return keys;
}

void checkLookups(signatures::SignatureDatabase& database, std::string_view text,
                  const std::vector<std::string>& keys, std::string_view marked, const char* when) {
    for (const auto& key : keys) {
        const auto got = database.LookupDatabase(key);
        const auto wanted = signatures::testing::referenceLookupInText(text, key, marked);
        if (got != wanted) {
            throw FuzzFailure(std::string(when) + ": the key \"" + printable(key) + "\" gave " +
                              answer(got) + ", line by line it is " + answer(wanted));
        }
    }
}

} // namespace

void databaseTarget(Input input) {
    static ScratchFile file;
    static platform::LinuxFileSystem files;
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    checkUnits(text);

    const auto keys = keysOf(text);
    // A mark on one of the keys for half of the inputs, so the mark meets failures and hits.
    const std::string marked = input.size() % 2 == 1 ? keys[input.size() % keys.size()] : "";
    file.write(text);
    signatures::SignatureDatabase database(files, file.path());
    database.setMarkedChecksum(marked);
    checkLookups(database, text, keys, marked, "first reading");

    // The file rewritten shorter: its stamp changes, so the next lookup must read it again.
    if (!text.empty()) {
        const auto shorter = text.substr(0, text.size() / 2);
        file.write(shorter);
        checkLookups(database, shorter, keys, marked, "after a rewrite");
    }
}

} // namespace trelin::fuzz
