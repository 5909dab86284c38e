/*
 * Runs the scan engine over a prepared folder and turns what it did into a record that tests can
 * compare. HostileScan::scan empties the watcher's records, lets a presenter drive the engine into
 * a recording view, then copies captions, rows and records into a ScanOutcome. The watching file
 * system serves both the database and the engine; its folder hooks send file openings through
 * watchOpen, which wraps the opened file so that its bytes are counted. Those counts sit in one
 * map shared by the watcher and its open files. ScanOutcome's encode and decode must keep the same
 * field order.
 */
#include "HostileScan.h"

#include "HostileChecks.h"
#include "Unprivileged.h"
#include "engine/ScanEngine.h"
#include "session/ScanPresenter.h"
#include "signatures/BuiltinTables.h"
#include "signatures/ChecksumText.h"
#include "signatures/Crc32.h"
#include "signatures/SignatureDatabase.h"
#include "support/RecordingView.h"

#include <algorithm>
#include <span>

namespace trelin::hostile {
namespace {

// An open file that adds every byte read from it to a count kept by path.
class CountingFile final : public platform::InputFile {
public:
    // Holding a share of the map lets the file go on counting even if it outlives the file system
    // that opened it.
    CountingFile(std::unique_ptr<platform::InputFile> file,
                 std::shared_ptr<std::map<std::string, std::uint64_t>> counts, std::string path)
        : m_file(std::move(file)), m_counts(std::move(counts)), m_path(std::move(path)) {}

    std::uint64_t length() const override { return m_file->length(); }
    std::optional<std::size_t> read(std::span<std::byte> into) override {
        const auto got = m_file->read(into);
        // A failed read adds nothing, but a read of 0 bytes still creates the entry. A path in the
        // map was thus read successfully at least once, though perhaps for no bytes.
        if (got) {
            (*m_counts)[m_path] += *got;
        }
        return got;
    }

private:
    std::unique_ptr<platform::InputFile> m_file;
    std::shared_ptr<std::map<std::string, std::uint64_t>> m_counts;
    std::string m_path;
};

// Ignores the request, so finding a test virus leaves the machine's processes alone.
class NoPrograms : public view::RunningProgramStopper {
public:
    void stopProgramsRunning(const std::string&, const platform::FileStamp&) override {}
};

} // namespace

std::string patternVirusContent() {
    std::string content(64, '.');
    const auto& pattern = signatures::virusSignatures().front().pattern;
    // The pattern replaces as many dots as it has bytes, so the length stays 64 for a pattern of
    // up to 48 bytes (64 - 16); a longer one makes the content grow.
    content.replace(16, pattern.size(), pattern);
    return content;
}

std::string keyOf(std::string_view content) {
    return signatures::checksumText(signatures::asSigned(
        signatures::crc32(std::as_bytes(std::span(content.data(), content.size())))));
}

std::vector<DatabaseEntry> hostileDatabase() {
    return {{keyOf(VirusContent), std::string(VirusName)},
            {keyOf(TwoByteVirus), std::string(TwoByteVirusName)},
            {"0", std::string(ContentlessName)}};
}

// The entry {"0", "w32.TanpaIsi"} becomes "0:w32.TanpaIsi" and CR LF. Nothing is escaped, so a
// colon in a key or a line break in a name would change how the line reads. An empty list leaves
// just the end line.
std::string databaseText(const std::vector<DatabaseEntry>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text += entry.key + ":" + entry.name + "\r\n";
    }
    return text + "Selesai:Selesai\r\n";
}

void WatchingFileSystem::noteFolder(const std::string& folder) {
    // Recorded before the hook runs, so a folder that the hook removes is still in the list.
    listed.push_back(folder);
    if (beforeListing) {
        beforeListing(folder);
    }
}

std::optional<std::vector<platform::FolderEntry>>
WatchingFileSystem::listFolder(const std::string& folder, unsigned mask) {
    noteFolder(folder);
    return LinuxFileSystem::listFolder(folder, mask);
}

std::unique_ptr<platform::OpenFolder> WatchingFileSystem::openFolder(const std::string& folder) {
    // The hooks capture this object, so it must outlive the folder returned here. They look at
    // beforeOpening, beforeListing and afterListing when they run, so a test can set or change
    // those after the folder was opened.
    auto hooks = std::make_shared<testing::ObservedFolder::Hooks>();
    hooks->openFile = [this](const std::string& path, const testing::ObservedFolder::Opener& open) {
        return watchOpen(path, open);
    };
    hooks->openSubfolder = [this](const std::string& path,
                                  const testing::ObservedFolder::FolderOpener& open) {
        noteFolder(path);
        return open();
    };
    hooks->afterListing = [this](const std::string& path) {
        if (afterListing) {
            afterListing(path);
        }
    };
    // The openSubfolder hook only sees folders below this one, so this one is noted here, ahead of
    // the real open, to let beforeListing still change it.
    noteFolder(folder);
    return testing::ObservedFolder::observe(LinuxFileSystem::openFolder(folder), folder,
                                            std::move(hooks));
}

std::size_t WatchingFileSystem::foldersHeldOpen() const {
    return heldOpen ? *heldOpen : LinuxFileSystem::foldersHeldOpen();
}

std::unique_ptr<platform::InputFile>
WatchingFileSystem::watchOpen(const std::string& path,
                              const testing::ObservedFolder::Opener& open) {
    // Noted before the attempt, so a file that fails to open is in `opened` too, without an entry
    // in bytesRead.
    opened.push_back(path);
    if (beforeOpening) {
        beforeOpening(path);
    }
    auto file = open();
    if (!file) {
        return file;
    }
    return std::make_unique<CountingFile>(std::move(file), bytesRead, path);
}

std::unique_ptr<platform::InputFile>
WatchingFileSystem::openRegularFile(const std::string& path, platform::LinkPolicy links) {
    if (links != platform::LinkPolicy::Refuse) {
        return LinuxFileSystem::openRegularFile(path, links);
    }
    return watchOpen(path, [&] { return LinuxFileSystem::openRegularFile(path, links); });
}

std::string ScanOutcome::encode() const {
    std::string text;
    for (const auto* field : {&examined, &total, &found, &status}) {
        appendField(text, *field);
    }
    // A list is written as its size and then its items, so rows "a" and "b" give the fields 2, a,
    // b and decode knows how many to take.
    for (const auto* list : {&rows, &rowNames, &opened, &unreadable}) {
        appendField(text, std::to_string(list->size()));
        for (const auto& item : *list) {
            appendField(text, item);
        }
    }
    appendField(text, std::to_string(bytesRead.size()));
    for (const auto& [path, count] : bytesRead) {
        appendField(text, path);
        appendField(text, std::to_string(count));
    }
    return text;
}

// Takes the fields in the order encode wrote them. `reasons` stays empty, and a count that is not
// a number makes std::stoull throw.
ScanOutcome ScanOutcome::decode(std::string_view text) {
    ScanOutcome outcome;
    for (auto* field : {&outcome.examined, &outcome.total, &outcome.found, &outcome.status}) {
        *field = takeField(text);
    }
    for (auto* list : {&outcome.rows, &outcome.rowNames, &outcome.opened, &outcome.unreadable}) {
        const auto count = std::stoull(takeField(text));
        for (std::uint64_t i = 0; i < count; ++i) {
            list->push_back(takeField(text));
        }
    }
    const auto count = std::stoull(takeField(text));
    for (std::uint64_t i = 0; i < count; ++i) {
        // The path needs a statement of its own: in a single assignment the right side is
        // evaluated first, which would take the count field as the path.
        auto path = takeField(text);
        outcome.bytesRead[path] = std::stoull(takeField(text));
    }
    return outcome;
}

HostileScan::HostileScan(std::string_view parent)
    : tmp(parent), root(tmp.makeFolder("scan")),
      databasePath(tmp.write("program/Trelin.db", databaseText(hostileDatabase()))) {}

HostileScan::~HostileScan() {
    // This runs before the members are destroyed, so the deep tree is gone by the time tmp goes.
    removeTreeUnlessFailed(root);
}

ScanOutcome HostileScan::scan() {
    files.listed.clear();
    files.opened.clear();
    // Emptied in place, because files opened earlier share this map.
    files.bytesRead->clear();
    signatures::SignatureDatabase database(files, databasePath);
    testing::RecordingView view;
    NoPrograms programs;
    engine::ScanEngine engine(files, database, programs, tmp / "Karantina");
    // What `files` watches, the folders opened and the descriptors held, is the walk's own: the
    // warm-up's reads ahead, on threads of its own and within a bound of its own, are tested
    // apart (tests/engine/MetadataWarmUpTest.cpp).
    engine.warmUpMetadata(false);
    session::ScanPresenter presenter(view);
    presenter.present(engine, root, engine::StopToken());

    using view::Control;
    // The values follow the order of ScanOutcome's fields, and the empty ones are filled below.
    // The watcher's records are copied, so the next scan's clearing leaves this outcome alone.
    ScanOutcome outcome{view.caption(Control::ExaminedCount),
                        view.caption(Control::TotalCount),
                        view.caption(Control::FoundCount),
                        view.caption(Control::Status),
                        {},
                        {},
                        files.opened,
                        *files.bytesRead,
                        {},
                        {}};
    for (const auto& entry : view.unreadable) {
        outcome.unreadable.push_back(entry.path);
        outcome.reasons[entry.path] = entry.reason;
    }
    std::sort(outcome.unreadable.begin(), outcome.unreadable.end());
    // Sorting pairs keeps each name beside its path once they are split into two lists.
    // Expectation sorts its detections the same way, so both sides can be compared item by item.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& row : view.rows) {
        rows.emplace_back(row.path, row.virusName);
    }
    std::sort(rows.begin(), rows.end());
    for (const auto& [path, name] : rows) {
        outcome.rows.push_back(path);
        outcome.rowNames.push_back(name);
    }
    return outcome;
}

} // namespace trelin::hostile
