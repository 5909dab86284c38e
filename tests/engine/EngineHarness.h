#pragma once

// What the engine tests share: a real folder tree with a real Trelin.db beside it, the system's
// file services with a trace of what the walk opened, a recording window and a recording
// process stopper, all wired to one ScanEngine.

#include "engine/ScanEngine.h"
#include "platform/NativeServices.h"
#include "platform/Paths.h"
#include "session/ScanPresenter.h"
#include "signatures/BuiltinTables.h"
#include "signatures/ChecksumText.h"
#include "signatures/Crc32.h"
#include "signatures/HashSignatures.h"
#include "signatures/SignatureDatabase.h"
#include "support/ObservedFolder.h"
#include "support/RecordingView.h"
#include "support/SystemError.h"
#include "support/TempDir.h"
#include "view/Captions.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::enginetest {

using view::Control;

// A folder with the platform's separator at its end.
inline std::string withSeparator(const std::string& folder) {
    return platform::withTrailingSeparator(folder);
}

inline std::span<const std::byte> bytesOf(std::string_view text) {
    return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

// The database key of a content: its CRC-32 as checksum text.
inline std::string keyOf(std::string_view content) {
    return signatures::checksumText(signatures::asSigned(signatures::crc32(bytesOf(content))));
}

// Row `row` (counted from 1) of the built-in virus table, decoded.
inline const signatures::VirusSignature& virusRow(std::size_t row) {
    return signatures::virusSignatures().at(row - 1);
}

// `length` bytes of filler with `pattern` placed at `offset` (it must fit).
inline std::string contentWith(std::string_view pattern, std::size_t length,
                               std::size_t offset = 16) {
    std::string content(length, '.');
    content.replace(offset, pattern.size(), pattern);
    return content;
}

struct DatabaseEntry {
    std::string key;
    std::string name;
};

// Trelin.db as it ships: "key:name" lines ending in CR LF, closed by the end line.
inline std::string databaseText(const std::vector<DatabaseEntry>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text += entry.key + ":" + entry.name + "\r\n";
    }
    return text + "Selesai:Selesai\r\n";
}

// The system's file services, recording every folder the walk opens and every file it opens in
// one, and letting a test change the tree just before a folder is opened.
class TracingFileSystem : public platform::NativeFileSystem {
public:
    std::unique_ptr<platform::OpenFolder> openFolder(const std::string& folder) override {
        auto hooks = std::make_shared<testing::ObservedFolder::Hooks>();
        hooks->distrustIdentities = distrustIdentities;
        hooks->openSubfolder = [this](const std::string& path,
                                      const testing::ObservedFolder::FolderOpener& open)
            -> std::unique_ptr<platform::OpenFolder> {
            noteFolder(path);
            if (denied.contains(path)) {
                testing::setAccessDenied();
                return nullptr;
            }
            return open();
        };
        if (traceFileOpens) {
            hooks->openFile = [this](const std::string& path,
                                     const testing::ObservedFolder::Opener& open)
                -> std::unique_ptr<platform::InputFile> {
                opened.push_back(path);
                if (beforeOpening) {
                    beforeOpening(path);
                }
                if (denied.contains(path)) {
                    testing::setAccessDenied();
                    return nullptr;
                }
                return open();
            };
        }
        noteFolder(folder);
        return testing::ObservedFolder::observe(platform::NativeFileSystem::openFolder(folder),
                                                folder, std::move(hooks));
    }

    std::vector<std::string> listed;
    std::vector<std::string> opened;
    std::function<void(const std::string&)> beforeListing;
    // Files, and subfolders (ending with the separator), whose opening is refused as the system
    // refuses a user without permission; files only while traceFileOpens.
    std::set<std::string> denied;
    // Runs before each file is opened, while traceFileOpens.
    std::function<void(const std::string&)> beforeOpening;
    // False: the walk reads the files ahead on a second thread where the system allows it, and
    // `opened` stays empty.
    bool traceFileOpens = true;
    // Every folder says its file system keeps no identities a stored digest may trust.
    bool distrustIdentities = false;

private:
    void noteFolder(const std::string& folder) {
        listed.push_back(folder);
        if (beforeListing) {
            beforeListing(folder);
        }
    }
};

// Records each request to stop the programs running a file, with what the window showed then.
class RecordingStopper : public view::RunningProgramStopper {
public:
    struct Call {
        std::string path;
        std::size_t rowsThen = 0;
        std::string counterThen;
        std::string lastRowPathThen;
    };

    explicit RecordingStopper(const testing::RecordingView& view) : m_view(view) {}

    void stopProgramsRunning(const std::string& path, const platform::FileStamp&) override {
        calls.push_back({path, m_view.rowCount(), m_view.caption(Control::FoundCount),
                         m_view.rows.empty() ? std::string() : m_view.rows.back().path});
    }

    std::vector<Call> calls;

private:
    const testing::RecordingView& m_view;
};

// One scanner over a temporary tree: the folder to scan is root(), the database lives outside
// it, and the quarantine folder is tmp / "Karantina" unless a test names another before the
// engine is first used.
class ScanHarness {
public:
    testing::TempDir tmp;
    std::string root = tmp.makeFolder("scan");
    std::string quarantine = tmp / "Karantina";
    TracingFileSystem files;
    std::string databasePath = tmp.write("program/Trelin.db", databaseText({}));
    signatures::SignatureDatabase database{files, databasePath};
    // Loaded before the engine is first used.
    signatures::HashSignatures hashes;
    testing::RecordingView view;
    RecordingStopper stopper{view};

    // Call once, before the first scan: the database is re-read only when its stamp changes.
    void listInDatabase(const std::vector<DatabaseEntry>& entries) {
        tmp.write("program/Trelin.db", databaseText(entries));
    }

    // The path of `relative` below root(), "/" written as the platform's separator.
    std::string under(std::string_view relative) const {
        return tmp / ("scan/" + std::string(relative));
    }

    // Writes a file below root().
    std::string write(std::string_view relative, std::string_view content) {
        return tmp.write("scan/" + std::string(relative), content);
    }

    // A steady clock that moves only when a test moves it.
    std::chrono::steady_clock::time_point now{};
    session::ScanPresenter presenter{view, [this] { return now; }};
    engine::StopToken stop;
    engine::ScanSummary summary; // of the last scan

    engine::ScanEngine& engine() {
        if (!m_engine) {
            m_engine.emplace(files, database, stopper, quarantine, hashes);
            // What `files` records is the walk's own: the warm-up's reads ahead, on threads
            // of its own, are tested apart.
            m_engine->warmUpMetadata(false);
        }
        return *m_engine;
    }

    // Scans `folder`, shown in the view as the front ends show it, as the window does with the
    // folder chosen in its dialog.
    void scan(const std::string& folder) {
        if (engine().scanRunning()) {
            return; // a stopped scan still unwinds
        }
        stop.clear();
        summary = presenter.present(engine(), folder, stop);
    }
    void scan() { scan(root); }
    // Scans each of `targets` in turn, in one scan.
    void scan(const std::vector<std::string>& targets, const engine::ScanScope& scope = {}) {
        stop.clear();
        summary = presenter.present(engine(), targets, stop, nullptr, scope);
    }

    // The press of Stop during a scan, as the front ends make it.
    void requestStop() {
        if (engine().scanRunning() && !stop.requested()) {
            stop.request();
            presenter.stopRequested();
        }
    }

    // A tick of the elapsed clock's timer, one second after the one before.
    void clockTick() {
        now += std::chrono::seconds(1);
        presenter.elapsedClockTick();
    }

    std::string caption(Control control) const { return view.caption(control); }

    std::vector<std::string> rowPaths() const {
        std::vector<std::string> paths;
        for (const auto& row : view.rows) {
            paths.push_back(row.path);
        }
        return paths;
    }

private:
    std::optional<engine::ScanEngine> m_engine;
};

} // namespace trelin::enginetest
