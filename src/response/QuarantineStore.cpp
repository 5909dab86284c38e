#include "response/QuarantineStore.h"

#include "platform/Paths.h"
#include "platform/StepProbe.h"
#include "signatures/ChecksumText.h"
#include "signatures/Crc32.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

namespace trelin::response {
namespace {

constexpr std::size_t NameMax = 255;
// How many numbered names are tried before a quarantine move or a restore gives up.
constexpr unsigned NameAttempts = 10000;
// A record file larger than this is not one this program wrote.
constexpr std::size_t RecordFileLimit = std::size_t{256} << 20;

std::int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The folder part of a path, without its final separator.
std::string folderOf(std::string_view path) {
    const auto name = platform::lastComponent(path);
    return std::string(
        platform::withoutTrailingSeparators(path.substr(0, path.size() - name.size())));
}

// A name the quarantine may hold a file under: one entry of its own folder, ending in "_vir",
// which neither the record file nor its lock does.
bool isQuarantinedName(std::string_view name) {
    return platform::isEntryName(name) && name.size() > QuarantineSuffix.size() &&
           name.ends_with(QuarantineSuffix);
}

} // namespace

std::string fittedName(std::string_view stem, std::string_view suffix) {
    if (stem.size() + suffix.size() > NameMax) {
        std::size_t keep = NameMax > suffix.size() ? NameMax - suffix.size() : 0;
        // Never in the middle of a UTF-8 character: back to the start of the one cut.
        while (keep > 0 && keep < stem.size() &&
               (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) {
            --keep;
        }
        stem = stem.substr(0, keep);
    }
    std::string name(stem);
    return name.append(suffix);
}

std::string quarantineName(std::string_view path, unsigned attempt) {
    std::string suffix;
    if (attempt > 0) {
        suffix.append(".").append(std::to_string(attempt));
    }
    suffix.append(QuarantineSuffix);
    return fittedName(platform::lastComponent(path), suffix);
}

// The record file as read, with the line of the usable record of each name.
struct QuarantineStore::Records {
    RecordFile file;
    std::map<std::string, std::size_t, std::less<>> usable; // name -> index into file.lines()
    std::vector<RecordLineProblem> problems;
    // Whether usable records were found since dropGone last looked at their files.
    bool unchecked = true;

    explicit Records(RecordFile read) : file(std::move(read)) { classify(); }

    const QuarantineRecord* find(std::string_view name) const {
        const auto found = usable.find(name);
        return found == usable.end() ? nullptr : &*file.lines()[found->second].record;
    }

    // Adds the record of a name no usable record has.
    void add(const QuarantineRecord& record) {
        file.add(record);
        usable.emplace(record.name, file.lines().size() - 1);
    }

    void drop(std::string_view name) {
        const auto found = usable.find(name);
        if (found == usable.end()) {
            return;
        }
        const std::size_t index = found->second;
        file.dropLine(index);
        usable.erase(found);
        for (auto& [other, line] : usable) {
            line -= line > index ? 1 : 0;
        }
        // A second record of the name, set aside until now, is the one to read from here on.
        const auto& lines = file.lines();
        if (std::any_of(lines.begin(), lines.end(), [&](const RecordLine& line) {
                return line.record && line.record->name == name;
            })) {
            classify();
        }
    }

    // Which lines an action may use. A record that names something other than a quarantined
    // file of ours, or a place that depends on the current folder, is a hand edit that would
    // make a restore take the wrong file or put it in the wrong place.
    void classify() {
        usable.clear();
        problems.clear();
        unchecked = true;
        const auto& lines = file.lines();
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const auto& line = lines[index];
            if (line.text.find_first_not_of('\r') == std::string::npos) {
                continue; // a blank line says nothing
            }
            if (auto problem = problemOf(line)) {
                problem->line = line.number;
                problems.push_back(std::move(*problem));
            } else {
                usable.emplace(line.record->name, index);
            }
        }
    }

private:
    // Why no action may use the line (its number left to the caller); nothing when one may.
    std::optional<RecordLineProblem> problemOf(const RecordLine& line) const {
        using Kind = RecordLineProblem::Kind;
        if (!line.record) {
            return RecordLineProblem{0, Kind::Unreadable, {}, 0};
        }
        const auto& record = *line.record;
        if (!isQuarantinedName(record.name)) {
            return RecordLineProblem{0, Kind::NotQuarantineName, record.name, 0};
        }
        if (!platform::isAbsolutePath(record.originalPath) ||
            !platform::isEntryName(platform::lastComponent(record.originalPath))) {
            return RecordLineProblem{0, Kind::OriginNotFullPath, record.originalPath, 0};
        }
        if (const auto first = usable.find(record.name); first != usable.end()) {
            return RecordLineProblem{0, Kind::NameRecordedTwice, record.name,
                                     file.lines()[first->second].number};
        }
        return std::nullopt;
    }
};

QuarantineStore::QuarantineStore(platform::FileSystem& files, std::string folder, Clock clock)
    : m_now(clock ? std::move(clock) : Clock(secondsNow)), m_files(files),
      m_folder(platform::withoutTrailingSeparators(folder)) {}

QuarantineStore::~QuarantineStore() = default;

std::string QuarantineStore::recordFilePath() const {
    return platform::withTrailingSeparator(m_folder).append(RecordFileName);
}

platform::OwnFolderProblem QuarantineStore::open() {
    if (m_open) {
        return platform::OwnFolderProblem::None;
    }
    m_problem = {};
    auto opening = m_files.openOwnFolder(m_folder, QuarantineFolderMode);
    if (opening.problem == platform::OwnFolderProblem::None) {
        m_open = std::move(opening.folder);
        if (!readRecords()) {
            m_open.reset();
            return platform::OwnFolderProblem::Unusable;
        }
    }
    return opening.problem;
}

bool QuarantineStore::ensureOpen() {
    if (open() == platform::OwnFolderProblem::None) {
        return true;
    }
    // A record file it cannot keep is named already; otherwise the folder itself is the problem.
    if (m_problem.kind == QuarantineProblem::Kind::None) {
        fail(QuarantineProblem::Kind::FolderNotOpened);
    }
    return false;
}

void QuarantineStore::fail(QuarantineProblem::Kind kind) {
    m_problem = {kind,
                 kind == QuarantineProblem::Kind::RecordsUnreadable ? recordFilePath() : m_folder};
}

QuarantineStore::Records* QuarantineStore::readRecords() {
    m_lineProblems.clear();
    const std::string name(RecordFileName);
    if (m_open->knownAbsent(name)) {
        m_records =
            std::make_unique<Records>(RecordFile()); // nothing quarantined with a record yet
        m_recordsText.clear();
        return m_records.get();
    }
    auto text = m_open->readSmallFile(name, RecordFileLimit);
    if (!text || !m_records || *text != m_recordsText) {
        m_records.reset();
        auto file = text ? RecordFile::parse(*text) : std::nullopt;
        if (!file) {
            // Not ours to overwrite: what it holds may be someone's only trace of a file.
            fail(QuarantineProblem::Kind::RecordsUnreadable);
            return nullptr;
        }
        m_records = std::make_unique<Records>(std::move(*file));
        m_recordsText = std::move(*text);
    } // else: still what this store read or wrote last, which it need not read again
    m_lineProblems = m_records->problems;
    return m_records.get();
}

bool QuarantineStore::saveRecords() {
    auto text = m_records->file.text();
    if (!m_open->replaceFile(std::string(RecordFileName), text)) {
        m_records.reset(); // what the file holds now is read again
        return false;
    }
    m_recordsText = std::move(text);
    return true;
}

void QuarantineStore::dropGone(Records& records) {
    // Once for each version of the file read from disk: the records this store kept since had
    // their files when it last looked, and each change it made was checked on its own file.
    if (!records.unchecked) {
        return;
    }
    records.unchecked = false;
    std::vector<std::string> gone;
    for (const auto& [name, line] : records.usable) {
        if (m_open->knownAbsent(name)) {
            gone.push_back(name);
        }
    }
    for (const auto& name : gone) {
        records.drop(name);
    }
}

std::optional<platform::PathInfo> QuarantineStore::quarantinedFile(const std::string& name) {
    if (!isQuarantinedName(name)) {
        return std::nullopt;
    }
    auto info = m_open->info(name);
    if (!info || info->kind != platform::EntryKind::RegularFile) {
        return std::nullopt;
    }
    return info;
}

std::optional<std::vector<QuarantineEntry>> QuarantineStore::entries() {
    m_problem = {};
    m_lineProblems.clear();
    if (!m_open && !m_files.pathInfo(m_folder)) {
        return std::vector<QuarantineEntry>{}; // no quarantine yet: nothing to make for a look
    }
    if (!ensureOpen()) {
        return std::nullopt;
    }
    // The files first, then their records: a record is written before its file arrives and
    // dropped after it has left, so every file listed here has its record in what is read next.
    const auto listed = m_open->list();
    if (!listed) {
        fail(QuarantineProblem::Kind::FolderNotListed);
        return std::nullopt;
    }
    const auto* records = readRecords();
    if (!records) {
        return std::nullopt;
    }
    std::vector<QuarantineEntry> found;
    for (const auto& entry : *listed) {
        if (entry.kind != platform::EntryKind::RegularFile || !isQuarantinedName(entry.name)) {
            continue;
        }
        const auto info = m_open->info(entry.name);
        if (!info || info->kind != platform::EntryKind::RegularFile) {
            continue; // gone or replaced since the listing
        }
        if (const auto* record = records->find(entry.name)) {
            found.push_back({*record, true, info->stamp});
        } else {
            QuarantineRecord bare;
            bare.name = entry.name;
            bare.size = info->length;
            bare.modifiedNs = info->stamp.modifiedNs;
            found.push_back({std::move(bare), false, info->stamp});
        }
    }
    std::sort(found.begin(), found.end(), [](const QuarantineEntry& a, const QuarantineEntry& b) {
        return a.record.name < b.record.name;
    });
    return found;
}

std::string QuarantineStore::freeName(std::string_view path, const Records& records) const {
    for (unsigned attempt = 0; attempt < NameAttempts; ++attempt) {
        auto name = quarantineName(path, attempt);
        // Under the lock, in our own folder: nobody takes the name between this look and the move.
        if (!records.find(name) && !m_open->info(name)) {
            return name;
        }
    }
    return {};
}

std::optional<QuarantineStore::Change> QuarantineStore::beginChange() {
    if (!ensureOpen()) {
        return std::nullopt;
    }
    auto lock = m_open->lock(std::string(LockFileName));
    if (!lock) {
        fail(QuarantineProblem::Kind::FolderNotLocked);
        return std::nullopt;
    }
    auto* records = readRecords();
    if (!records) {
        return std::nullopt;
    }
    return Change{std::move(lock), records};
}

platform::Change QuarantineStore::add(const view::DetectionRow& row) {
    if (!ensureOpen()) {
        return platform::Change::Failed;
    }
    const auto info = m_files.pathInfo(row.path);
    if (!info) {
        return platform::Change::Missing;
    }
    if (!platform::sameVersion(row.stamp, info->stamp)) {
        return platform::Change::Changed;
    }
    auto change = beginChange();
    if (!change) {
        return platform::Change::Failed;
    }
    auto* records = change->records;
    dropGone(*records);
    QuarantineRecord record;
    record.originalPath = row.path;
    record.virusName = row.virusName;
    record.size = info->length;
    // From the scan's own read: opening the path again would follow whatever links another
    // user put among its folders since.
    record.checksum = row.crc ? signatures::checksumText(signatures::asSigned(*row.crc)) : "";
    record.mode = info->mode;
    record.owner = info->owner;
    record.group = info->group;
    record.modifiedNs = info->stamp.modifiedNs;
    record.quarantined = m_now();
    for (unsigned attempt = 0; attempt < NameAttempts; ++attempt) {
        record.name = freeName(row.path, *records);
        if (record.name.empty()) {
            return platform::Change::Failed;
        }
        // The record first: a crash after it leaves a record without its file, which the next
        // change drops; a file in the quarantine without its record cannot happen.
        records->add(record);
        if (!saveRecords()) {
            return platform::Change::Failed;
        }
        platform::passStep("quarantine:recorded");
        const auto outcome =
            m_open->moveHere(row.path, row.stamp, record.name, QuarantinedFileMode);
        if (outcome == platform::Change::Done) {
            m_lastAddedName = record.name;
            return outcome;
        }
        records->drop(record.name);
        saveRecords();
        if (outcome != platform::Change::Exists) {
            return outcome;
        }
    }
    return platform::Change::Failed;
}

QuarantineOutcome QuarantineStore::restore(const std::string& name,
                                           const std::optional<std::string>& intoFolder) {
    using Kind = QuarantineOutcome::Kind;
    QuarantineOutcome result;
    result.name = name;
    auto change = beginChange();
    if (!change) {
        result.problem = m_problem;
        return result;
    }
    auto* records = change->records;
    const auto file = quarantinedFile(name);
    if (!file) {
        result.kind = Kind::NotQuarantined;
        return result;
    }
    const QuarantineRecord* record = records->find(name);
    std::string target;
    if (intoFolder) {
        std::string_view bare = name;
        bare.remove_suffix(QuarantineSuffix.size());
        target = platform::withTrailingSeparator(*intoFolder)
                     .append(record ? platform::lastComponent(record->originalPath) : bare);
    } else if (record) {
        target = record->originalPath;
    } else {
        result.kind = Kind::OriginUnknown;
        return result;
    }
    result.target = target;

    const std::string folder = folderOf(target);
    if (!m_files.pathInfo(folder)) {
        const auto folders = m_files.makeFolders(folder, QuarantineFolderMode);
        if (!folders) {
            result.kind = Kind::FolderNotMade;
            result.folder = folder;
            return result;
        }
        if (!folders->empty()) {
            result.folder = folders->front();
        }
    }

    platform::RestoredFacts facts;
    facts.mode = record ? record->mode : QuarantinedFileMode;
    facts.modifiedNs = record ? record->modifiedNs : file->stamp.modifiedNs;
    if (record) {
        facts.owner = record->owner;
        facts.group = record->group;
    }
    std::string destination = target;
    platform::FileStamp stamp = file->stamp;
    platform::Change outcome = platform::Change::Failed;
    for (unsigned attempt = 0; attempt < NameAttempts; ++attempt) {
        if (attempt > 0) {
            const std::string suffix =
                attempt == 1 ? ".dipulihkan" : ".dipulihkan-" + std::to_string(attempt);
            destination = platform::withTrailingSeparator(folder) +
                          fittedName(platform::lastComponent(target), suffix);
        }
        outcome = m_open->moveOut(name, stamp, destination, facts);
        if (outcome != platform::Change::Exists) {
            break;
        }
        // A try that found the name taken may have given the facts and taken them back, which
        // changes nothing but the change time; nobody else changes a file of this folder.
        if (const auto now = quarantinedFile(name)) {
            stamp = now->stamp;
        }
    }
    if (outcome != platform::Change::Done) {
        result.kind = outcome == platform::Change::Changed ? Kind::Changed : Kind::NotRestored;
        result.folder.clear(); // only a restore that happened tells of the folders it made
        return result;
    }
    platform::passStep("restore:moved");
    // Only now that the file is in its place does its record go. When that cannot be written,
    // the next change drops the record of a file that is gone.
    records->drop(name);
    dropGone(*records);
    saveRecords();
    result.kind = destination == target ? Kind::Restored : Kind::RestoredBeside;
    result.destination = std::move(destination);
    return result;
}

QuarantineOutcome QuarantineStore::purge(const std::string& name) {
    using Kind = QuarantineOutcome::Kind;
    QuarantineOutcome result;
    result.name = name;
    auto change = beginChange();
    if (!change) {
        result.problem = m_problem;
        return result;
    }
    auto* records = change->records;
    const auto file = quarantinedFile(name);
    if (!file) {
        result.kind = Kind::NotQuarantined;
        return result;
    }
    const auto outcome = m_open->remove(name, file->stamp);
    if (outcome != platform::Change::Done && outcome != platform::Change::Missing) {
        result.kind = Kind::NotPurged;
        return result;
    }
    platform::passStep("purge:removed");
    records->drop(name);
    dropGone(*records);
    saveRecords();
    result.kind = Kind::Purged;
    return result;
}

} // namespace trelin::response
