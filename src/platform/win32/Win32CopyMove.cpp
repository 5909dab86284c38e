// Moving a file across volumes by copy, for the own folder: into it by the system's own move
// with copying allowed, checked after; out of it through the steps of moveByCopy, so the copy
// is whole, flushed and under its name before the file in the quarantine goes.

#include "platform/win32/Win32CopyMove.h"

#include "platform/CopyMove.h"
#include "platform/win32/Win32Entries.h"
#include "platform/win32/Win32FileFacts.h"
#include "platform/win32/Win32MoveOut.h"
#include "platform/win32/Win32Paths.h"
#include "platform/win32/Win32SafeRemove.h"
#include "platform/win32/Win32TemporaryFile.h"

#include <utility>
#include <vector>

namespace trelin::platform {
namespace {

// The steps of a move out of the own folder by copy, to another volume: the copy is made under a
// temporary name relative to the destination's folder, gets its facts, is flushed and renamed,
// never replacing; the entry goes after that.
class Win32CopyOutSteps final : public CopyMoveSteps {
public:
    Win32CopyOutSteps(HANDLE sourceFolder, std::string sourceName, HANDLE destinationFolder,
                      std::string destinationName, const RestoredFacts& facts)
        : m_sourceFolder(sourceFolder), m_sourceName(std::move(sourceName)),
          m_destinationFolder(destinationFolder), m_destinationName(std::move(destinationName)),
          m_facts(facts) {}
    Win32CopyOutSteps(const Win32CopyOutSteps&) = delete;
    Win32CopyOutSteps& operator=(const Win32CopyOutSteps&) = delete;
    ~Win32CopyOutSteps() override = default;

    Change openSource(FileStamp& opened) override {
        m_source =
            openEntry(m_sourceFolder, m_sourceName, GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES,
                      FILE_SEQUENTIAL_ONLY | FILE_OPEN_REPARSE_POINT);
        if (!m_source.valid()) {
            return changeOfOpenFailure(GetLastError());
        }
        const auto facts = factsOf(m_source.get());
        if (!facts) {
            return Change::Failed;
        }
        opened = facts->stamp;
        return facts->isDirectory() || facts->isReparsePoint() ? Change::Changed : Change::Done;
    }
    bool createTemporary() override {
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_temporary = openEntry(m_destinationFolder, temporaryName(),
                                    GENERIC_WRITE | DELETE | FILE_WRITE_ATTRIBUTES,
                                    FILE_NON_DIRECTORY_FILE, FILE_CREATE);
            if (m_temporary.valid()) {
                return true;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                return false;
            }
        }
        return false;
    }
    bool copyToTemporary() override {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(m_source.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                          nullptr)) {
                return false;
            }
            if (got == 0) {
                return true;
            }
            DWORD written = 0;
            if (!WriteFile(m_temporary.get(), buffer.data(), got, &written, nullptr) ||
                written != got) {
                return false;
            }
        }
    }
    bool flushTemporary() override {
        return applyFacts(m_temporary.get(), m_facts) && FlushFileBuffers(m_temporary.get()) != 0;
    }
    Change publishTemporary() override {
        if (renameInto(m_temporary.get(), m_destinationFolder, m_destinationName, false)) {
            return Change::Done;
        }
        const DWORD error = GetLastError();
        return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Change::Exists
                                                                           : Change::Failed;
    }
    // The rename is the file system's own journal's to keep.
    bool flushDestinationFolder() override { return true; }
    Change removeSource(const FileStamp& expected) override {
        const auto facts = factsOf(m_source.get());
        if (!facts || !sameVersion(expected, facts->stamp)) {
            return Change::Changed;
        }
        CheckedEntry entry{std::move(m_source), *facts, Change::Done};
        return removeChecked(entry);
    }
    void discardTemporary() override { discardHeld(m_temporary); }
    void unpublish() override { discardHeld(m_temporary); }

private:
    HANDLE m_sourceFolder;
    std::string m_sourceName;
    HANDLE m_destinationFolder;
    std::string m_destinationName;
    const RestoredFacts& m_facts;
    Handle m_source;
    Handle m_temporary;
};

} // namespace

Change moveAcrossVolumes(const std::string& source, const FileStamp& expected,
                         const std::wstring& destination) {
    const auto from = win32Path(source);
    if (!from || from->empty()) {
        return Change::Failed;
    }
    if (!MoveFileExW(from->c_str(), destination.c_str(),
                     MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Change::Exists
                                                                           : Change::Failed;
    }
    // Ours now: read-only, hidden and system would only hide it from the user.
    const Handle moved = openExisting(ordinaryPath(destination),
                                      DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_FLAG_OPEN_REPARSE_POINT);
    if (moved.valid()) {
        setAttributes(moved.get(), 0);
    }
    // When the source cannot be deleted after the copy, the call still succeeds and leaves
    // both. Then nothing was moved: the copy goes and the source stays whole.
    const Handle left = openExisting(source, FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
    const auto leftFacts = left.valid() ? factsOf(left.get()) : std::nullopt;
    if (leftFacts && leftFacts->stamp.identity() == expected.identity()) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        if (moved.valid()) {
            SetFileInformationByHandle(moved.get(), FileDispositionInfo, &disposition,
                                       sizeof disposition);
        }
        return Change::Failed;
    }
    return Change::Done;
}

Change moveOutByCopy(HANDLE sourceFolder, const std::string& sourceName, HANDLE destinationFolder,
                     const std::string& destinationName, const RestoredFacts& facts,
                     const FileStamp& expected) {
    Win32CopyOutSteps steps(sourceFolder, sourceName, destinationFolder, destinationName, facts);
    return moveByCopy(steps, expected);
}

} // namespace trelin::platform
