#include "response/QuarantineStore.h"

#include "platform/Paths.h"
#include "signatures/ChecksumText.h"
#include "signatures/Crc32.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

namespace trelin::response {
namespace {

constexpr std::size_t NameMax = 255;
constexpr std::string_view QuarantineSuffix = "_vir";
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

std::string quoted(std::string_view path) {
    std::string text(1, '\'');
    text.append(path).push_back('\'');
    return text;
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

QuarantineStore::QuarantineStore(platform::FileSystem& files, std::string folder, Clock clock)
    : m_now(clock ? std::move(clock) : Clock(secondsNow)), m_files(files),
      m_folder(platform::withoutTrailingSeparators(folder)) {}

QuarantineStore::~QuarantineStore() = default;

platform::OwnFolderProblem QuarantineStore::open() {
    if (m_open) {
        return platform::OwnFolderProblem::None;
    }
    auto opening = m_files.openOwnFolder(m_folder, QuarantineFolderMode);
    if (opening.problem == platform::OwnFolderProblem::None) {
        m_open = std::move(opening.folder);
        if (!loadRecords()) {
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
    if (m_problem.empty()) {
        m_problem = "folder karantina " + quoted(m_folder) + " tidak dapat dibuka";
    }
    return false;
}

bool QuarantineStore::loadRecords() {
    m_records.clear();
    const auto info = m_open->info(std::string(RecordFileName));
    if (!info) {
        return true; // nothing quarantined with a record yet
    }
    const auto text = m_open->readSmallFile(std::string(RecordFileName), RecordFileLimit);
    auto records = text ? decodeRecords(*text) : std::nullopt;
    if (!records) {
        // Not ours to overwrite: what it holds may be someone's only trace of a file.
        m_problem = "catatan karantina " + quoted(m_folder + "/" + std::string(RecordFileName)) +
                    " tidak dapat dibaca";
        return false;
    }
    m_records = std::move(*records);
    return true;
}

bool QuarantineStore::saveRecords() {
    return m_open->replaceFile(std::string(RecordFileName), encodeRecords(m_records));
}

std::optional<std::vector<QuarantineEntry>> QuarantineStore::entries() {
    m_problem.clear();
    if (!m_open && !m_files.pathInfo(m_folder)) {
        return std::vector<QuarantineEntry>{}; // no quarantine yet: nothing to make for a look
    }
    if (!ensureOpen()) {
        return std::nullopt;
    }
    const auto listed = m_open->list();
    if (!listed) {
        m_problem = "folder karantina " + quoted(m_folder) + " tidak dapat dibaca";
        return std::nullopt;
    }
    std::vector<QuarantineEntry> found;
    std::set<std::string> recorded;
    const auto before = m_records.size();
    std::erase_if(m_records, [&](const QuarantineRecord& record) {
        const auto info = m_open->info(record.name);
        if (!info || info->kind != platform::EntryKind::RegularFile) {
            return true; // its file is gone: a restore or a delete that ended before this
        }
        found.push_back({record, true, info->stamp});
        recorded.insert(record.name);
        return false;
    });
    if (m_records.size() != before) {
        saveRecords(); // the next look drops them again if this cannot be written
    }
    for (const auto& entry : *listed) {
        if (entry.kind != platform::EntryKind::RegularFile ||
            !std::string_view(entry.name).ends_with(QuarantineSuffix) ||
            recorded.contains(entry.name)) {
            continue;
        }
        if (const auto info = m_open->info(entry.name)) {
            QuarantineRecord record;
            record.name = entry.name;
            record.size = info->length;
            record.modifiedNs = info->stamp.modifiedNs;
            found.push_back({std::move(record), false, info->stamp});
        }
    }
    std::sort(found.begin(), found.end(), [](const QuarantineEntry& a, const QuarantineEntry& b) {
        return a.record.name < b.record.name;
    });
    return found;
}

std::optional<QuarantineEntry> QuarantineStore::find(const std::string& name) {
    const auto all = entries();
    if (!all) {
        return std::nullopt;
    }
    for (const auto& entry : *all) {
        if (entry.record.name == name) {
            return entry;
        }
    }
    return std::nullopt;
}

std::string QuarantineStore::freeName(std::string_view path) const {
    for (unsigned attempt = 0; attempt < NameAttempts; ++attempt) {
        auto name = quarantineName(path, attempt);
        const bool recorded = std::any_of(m_records.begin(), m_records.end(),
                                          [&](const auto& record) { return record.name == name; });
        // Our own folder: nobody else can take the name between this look and the move.
        if (!recorded && !m_open->info(name)) {
            return name;
        }
    }
    return {};
}

std::optional<std::string> QuarantineStore::checksumOf(const view::DetectionRow& row) {
    // The file as the scan examined it, or none: a changed file is not moved anyway.
    auto file = m_files.openRegularFile(row.path, platform::LinkPolicy::Refuse);
    if (!file || !file->stamp() || !platform::sameVersion(row.stamp, *file->stamp())) {
        return std::nullopt;
    }
    std::uint32_t crc = 0;
    bool any = false;
    if (!platform::readInPieces(*file, [&](std::span<const std::byte> piece) {
            crc = signatures::crc32(piece, crc);
            any = true;
        })) {
        return std::nullopt;
    }
    return any ? signatures::ChecksumText(signatures::asSigned(crc)) : std::string();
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
    QuarantineRecord record;
    record.originalPath = row.path;
    record.virusName = row.virusName;
    record.size = info->length;
    record.checksum = checksumOf(row).value_or("");
    record.mode = info->mode;
    record.owner = info->owner;
    record.group = info->group;
    record.modifiedNs = info->stamp.modifiedNs;
    record.quarantined = m_now();
    for (unsigned attempt = 0; attempt < NameAttempts; ++attempt) {
        record.name = freeName(row.path);
        if (record.name.empty()) {
            return platform::Change::Failed;
        }
        // The record first: a crash after it leaves a record without its file, which the next
        // reading drops; a file in the quarantine without its record cannot happen.
        m_records.push_back(record);
        if (!saveRecords()) {
            m_records.pop_back();
            return platform::Change::Failed;
        }
        const auto outcome =
            m_open->moveHere(row.path, row.stamp, record.name, QuarantinedFileMode);
        if (outcome == platform::Change::Done) {
            return outcome;
        }
        m_records.pop_back();
        saveRecords();
        if (outcome != platform::Change::Exists) {
            return outcome;
        }
    }
    return platform::Change::Failed;
}

QuarantineResult QuarantineStore::restore(const std::string& name,
                                          const std::optional<std::string>& folderForUnknown) {
    QuarantineResult result{name, false, {}};
    const auto entry = find(name);
    if (!entry) {
        result.message = m_problem.empty() ? name + ": tidak ada di karantina" : m_problem;
        return result;
    }
    std::string target;
    if (entry->originKnown) {
        target = entry->record.originalPath;
    } else if (folderForUnknown) {
        std::string_view bare = name;
        bare.remove_suffix(QuarantineSuffix.size());
        target = platform::withTrailingSeparator(*folderForUnknown).append(bare);
    } else {
        result.message = name + ": asal tidak diketahui; sebutkan folder tujuannya";
        return result;
    }

    std::string made;
    const std::string folder = folderOf(target);
    if (!m_files.pathInfo(folder)) {
        const auto folders = m_files.makeFolders(folder, QuarantineFolderMode);
        if (!folders) {
            result.message = name + ": folder " + quoted(folder) + " tidak dapat dibuat";
            return result;
        }
        if (!folders->empty()) {
            made = folders->front();
        }
    }

    platform::RestoredFacts facts;
    facts.mode = entry->originKnown ? entry->record.mode : QuarantinedFileMode;
    facts.modifiedNs = entry->record.modifiedNs;
    if (entry->originKnown) {
        facts.owner = entry->record.owner;
        facts.group = entry->record.group;
    }
    std::string destination = target;
    platform::Change outcome = platform::Change::Failed;
    for (unsigned attempt = 0; attempt < NameAttempts; ++attempt) {
        if (attempt > 0) {
            const std::string suffix =
                attempt == 1 ? ".dipulihkan" : ".dipulihkan-" + std::to_string(attempt);
            destination = platform::withTrailingSeparator(folder) +
                          fittedName(platform::lastComponent(target), suffix);
        }
        outcome = m_open->moveOut(name, entry->stamp, destination, facts);
        if (outcome != platform::Change::Exists) {
            break;
        }
    }
    if (outcome != platform::Change::Done) {
        result.message = name + (outcome == platform::Change::Changed
                                     ? std::string(": berubah sejak didaftar; tidak dipulihkan")
                                     : ": tidak dapat dipulihkan ke " + quoted(target));
        return result;
    }
    // Only now that the file is back does its record go.
    std::erase_if(m_records, [&](const QuarantineRecord& record) { return record.name == name; });
    saveRecords();
    result.done = true;
    result.message = name + ": dipulihkan ke " + quoted(destination);
    if (destination != target) {
        result.message += " (" + quoted(target) + " sudah terpakai)";
    }
    if (!made.empty()) {
        result.message += "; folder " + quoted(made) + " dibuat ulang";
    }
    return result;
}

QuarantineResult QuarantineStore::purge(const std::string& name) {
    QuarantineResult result{name, false, {}};
    const auto entry = find(name);
    if (!entry) {
        result.message = m_problem.empty() ? name + ": tidak ada di karantina" : m_problem;
        return result;
    }
    const auto outcome = m_open->remove(name, entry->stamp);
    if (outcome != platform::Change::Done && outcome != platform::Change::Missing) {
        result.message = name + ": tidak dapat dihapus";
        return result;
    }
    std::erase_if(m_records, [&](const QuarantineRecord& record) { return record.name == name; });
    saveRecords();
    result.done = true;
    result.message = name + ": dihapus dari karantina";
    return result;
}

} // namespace trelin::response
