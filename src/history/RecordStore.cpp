/*
 * Keeps scan records as files in one private folder: makes new ones, lists them, reads one back
 * and removes old ones. All access goes through open(), which sets m_open once; m_open is used
 * only after that succeeded. A file name begins with the record's UTC time in fixed width, so
 * sorting the names gives newest first without reading a file, and pruning takes the age from the
 * name. names() is the shared filter: list(), read() and prune() see only regular files that pass
 * isRecordName, so other files in the folder are left alone.
 */
#include "history/RecordStore.h"

#include "history/RecordLines.h"
#include "platform/DataFolders.h"
#include "platform/Paths.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace trelin::history {

namespace {

constexpr std::string_view Ending = ".jsonl";
// Attempts at a free name, when another program took the one made.
constexpr unsigned NameAttempts = 100;

class OwnRecordFile final : public RecordFile {
public:
    OwnRecordFile(std::string id, std::unique_ptr<platform::AppendFile> file)
        : m_id(std::move(id)), m_file(std::move(file)) {}

    const std::string& id() const override { return m_id; }
    bool append(std::string_view lines) override {
        // The failure sticks: once one append fails the file is not written again, so later lines
        // cannot follow a gap or a half-written line.
        m_failed = m_failed || !m_file->append(lines);
        return !m_failed;
    }
    bool sync() override { return !m_failed && m_file->sync(); }

private:
    std::string m_id;
    std::unique_ptr<platform::AppendFile> m_file;
    bool m_failed = false;
};

// Unusable leaves the switch and shares the last return, so a value outside the enum also counts
// as a folder that cannot serve.
RecordFolderProblem problemOf(platform::OwnFolderProblem problem) {
    using platform::OwnFolderProblem;
    switch (problem) {
    case OwnFolderProblem::None:
        return RecordFolderProblem::None;
    case OwnFolderProblem::Link:
        return RecordFolderProblem::Link;
    case OwnFolderProblem::NotAFolder:
        return RecordFolderProblem::NotAFolder;
    case OwnFolderProblem::OtherOwner:
        return RecordFolderProblem::OtherOwner;
    case OwnFolderProblem::Unusable:
        break;
    }
    return RecordFolderProblem::Unusable;
}

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The time a record's name begins with ("YYYYMMDD-HHMMSS"), in seconds since 1970-01-01 UTC.
std::optional<std::int64_t> timeOfName(std::string_view name) {
    // The length is checked first, which keeps name[8] and both substr calls in range. Only the
    // first 15 characters matter: "20261219-221300-0001234-0.jsonl" becomes
    // "2026-12-19T22:13:00Z", and timeOfIso has the last word on whether that is a time.
    if (name.size() < 15 || name[8] != '-' || !isDigits(name.substr(0, 8)) ||
        !isDigits(name.substr(9, 6))) {
        return std::nullopt;
    }
    std::string iso;
    iso.append(name.substr(0, 4)).append("-").append(name.substr(4, 2)).append("-");
    iso.append(name.substr(6, 2)).append("T").append(name.substr(9, 2)).append(":");
    iso.append(name.substr(11, 2)).append(":").append(name.substr(13, 2)).append("Z");
    return timeOfIso(iso);
}

// "YYYYMMDD-HHMMSS" of a time.
std::string nameTime(std::int64_t now) {
    const std::string iso = isoTime(now); // "YYYY-MM-DDTHH:MM:SSZ"
    std::string text;
    // Copies the digit groups at offsets 0, 5, 8, 11, 14 and 17 and so drops the separators;
    // timeOfName does the reverse.
    text.append(iso, 0, 4).append(iso, 5, 2).append(iso, 8, 2).append("-");
    text.append(iso, 11, 2).append(iso, 14, 2).append(iso, 17, 2);
    return text;
}

// The guard in front of pruning: a file whose name does not begin with a time is never listed, so
// it is never removed either.
bool isRecordName(std::string_view name) {
    return name.size() > Ending.size() && name.ends_with(Ending) && isRecordId(name) &&
           timeOfName(name).has_value();
}

} // namespace

std::string recordFolder() {
    const std::string state = platform::userStateFolder();
    return state.empty() ? std::string() : platform::withTrailingSeparator(state).append("riwayat");
}

bool isRecordId(std::string_view id) {
    return !id.empty() && id.size() <= 200 && platform::isEntryName(id) &&
           std::all_of(id.begin(), id.end(),
                       [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' ||
                                  c == '.';
                       }) &&
           id.find("..") == std::string_view::npos;
}

// Keeps a reference to `files`, which must outlive the store. The folder is not touched before the
// first open().
RecordStore::RecordStore(platform::FileSystem& files, std::string folder)
    : m_files(files), m_folder(std::move(folder)) {}

RecordStore::~RecordStore() = default;

RecordFolderProblem RecordStore::open(bool make) {
    if (m_open) {
        return RecordFolderProblem::None;
    }
    if (m_folder.empty()) {
        return RecordFolderProblem::NoPlace;
    }
    // Reading must not create anything: without `make` a missing folder ends here as Unusable, and
    // read() later tells that case apart.
    if (!make && !m_files.pathInfo(m_folder)) {
        return RecordFolderProblem::Unusable;
    }
    // The state folder above is the program's too: made, 0700, when missing, never through a
    // link.
    const std::string_view parent = std::string_view(m_folder).substr(
        0, m_folder.size() - platform::lastComponent(m_folder).size());
    // Whatever comes of making the parent, openOwnFolder below decides whether the folder can
    // serve.
    if (make && !parent.empty() && !m_files.pathInfo(std::string(parent))) {
        m_files.makeFolders(std::string(platform::withoutTrailingSeparators(parent)), 0700);
    }
    auto opening = m_files.openOwnFolder(m_folder, 0700);
    if (opening.problem != platform::OwnFolderProblem::None) {
        return problemOf(opening.problem);
    }
    m_open = std::move(opening.folder);
    return RecordFolderProblem::None;
}

std::unique_ptr<RecordFile> RecordStore::create(std::int64_t now, std::uint64_t process) {
    if (open() != RecordFolderProblem::None) {
        return nullptr;
    }
    std::array<char, 24> pid{};
    // Pads to at least seven digits, so process 1234 gives "0001234". A longer number is kept
    // whole: the largest 64-bit value has 20 digits and fits the 24 bytes with its terminator.
    std::snprintf(pid.data(), pid.size(), "%07llu", static_cast<unsigned long long>(process));
    for (unsigned attempt = 0; attempt < NameAttempts; ++attempt) {
        std::string name = nameTime(now);
        // The counter advances on every attempt, not only on success, so a retry within the same
        // second tries a new name.
        name.append("-").append(pid.data()).append("-").append(std::to_string(m_made++));
        name.append(Ending);
        if (auto file = m_open->createFile(name, 0600)) {
            // After the new one is there, so the newest KeptRecords include it.
            prune(now);
            // The id handed out here keeps its ".jsonl", while list() and read() report the name
            // without it; read() accepts both.
            return std::make_unique<OwnRecordFile>(std::move(name), std::move(file));
        }
        if (!m_open->info(name)) {
            return nullptr; // not taken: it cannot be made at all
        }
    }
    return nullptr;
}

std::vector<std::string> RecordStore::names() {
    std::vector<std::string> found;
    if (open(false) != RecordFolderProblem::None) {
        return found;
    }
    const auto entries = m_open->list();
    if (!entries) {
        return found;
    }
    for (const auto& entry : *entries) {
        if (entry.kind == platform::EntryKind::RegularFile && isRecordName(entry.name)) {
            found.push_back(entry.name);
        }
    }
    // Descending text order is newest first because the time leads each name. Names from the same
    // second are ordered by the text of their process and counter.
    std::sort(found.begin(), found.end(), std::greater<>());
    return found;
}

std::vector<RecordSummary> RecordStore::list() {
    std::vector<RecordSummary> summaries;
    for (const auto& name : names()) {
        // m_open is set here, since names() returns something only after open() succeeded. A
        // record that cannot be read, or is larger than LargestRecord, is left out of the list.
        if (const auto text = m_open->readSmallFile(name, LargestRecord)) {
            summaries.push_back(
                parseRecord(*text, name.substr(0, name.size() - Ending.size())).summary);
        }
    }
    return summaries;
}

RecordReading RecordStore::read(std::string_view id) {
    using Problem = RecordReading::Problem;
    if (!isRecordId(id)) {
        return {Problem::BadId, RecordFolderProblem::None, std::nullopt};
    }
    // open(false) answers Unusable both for a missing folder and for one that cannot be opened;
    // the second pathInfo call separates the two.
    if (const auto problem = open(false); problem != RecordFolderProblem::None) {
        // A folder that was never made holds no record.
        return problem == RecordFolderProblem::Unusable && !m_files.pathInfo(m_folder)
                   ? RecordReading{Problem::NotFound, RecordFolderProblem::None, std::nullopt}
                   : RecordReading{Problem::Folder, problem, std::nullopt};
    }
    const std::string_view stem =
        id.ends_with(Ending) ? id.substr(0, id.size() - Ending.size()) : id;
    std::vector<std::string> matching;
    for (const auto& name : names()) {
        const std::string_view own = std::string_view(name).substr(0, name.size() - Ending.size());
        if (own == stem) {
            // An exact name replaces all prefix matches gathered so far. For an id ending in "-1",
            // the record ending in "-10" comes first and is collected as a prefix match; without
            // this step the id would be Ambiguous.
            matching = {name};
            break;
        }
        if (own.starts_with(stem)) {
            matching.push_back(name);
        }
    }
    if (matching.empty()) {
        return {Problem::NotFound, RecordFolderProblem::None, std::nullopt};
    }
    if (matching.size() > 1) {
        return {Problem::Ambiguous, RecordFolderProblem::None, std::nullopt};
    }
    const auto& name = matching.front();
    const auto info = m_open->info(name);
    // The size is looked at before reading so that an oversized record is reported as TooLarge,
    // not as Unreadable.
    if (info && info->length > LargestRecord) {
        return {Problem::TooLarge, RecordFolderProblem::None, std::nullopt};
    }
    const auto text = m_open->readSmallFile(name, LargestRecord);
    if (!text) {
        return {Problem::Unreadable, RecordFolderProblem::None, std::nullopt};
    }
    return {Problem::None, RecordFolderProblem::None,
            parseRecord(*text, name.substr(0, name.size() - Ending.size()))};
}

void RecordStore::prune(std::int64_t now) {
    const auto all = names();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const auto made = timeOfName(all[i]);
        // Both limits must hold: index 0 to 499, and at most 90 days (7,776,000 seconds) old. A
        // record exactly 90 days old stays, as does one dated later than `now`.
        if (i < KeptRecords && made && now - *made <= KeptSeconds) {
            continue;
        }
        // Gone already (another copy pruned it first) is as good as removed.
        if (const auto info = m_open->info(all[i])) {
            m_open->remove(all[i], info->stamp);
        }
    }
}

} // namespace trelin::history
