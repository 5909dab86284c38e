#pragma once

#include "engine/FileDigest.h"
#include "engine/ScanResult.h"
#include "signatures/SignatureDatabase.h"
#include "view/RunningProgramStopper.h"

#include <optional>
#include <string>
#include <string_view>

namespace trelin::engine {

inline constexpr std::string_view InfectedRemark = "File Terinfeksi";
// Added to the remark of a detection inside an archive.
inline constexpr std::string_view InArchiveRemark = "di dalam arsip";

// The archive file of the tree whose members are being judged: a member's row names the member
// and carries what the actions need of the archive.
struct Container {
    std::string path;
    platform::FileStamp stamp;
    std::optional<std::uint32_t> crc;
};

// The detectors. Each one that hits tells the observer the file's Detection row and stops the
// programs running the file, unless an allow list names the file (its digest and length):
// then nothing is reported, whichever detector found it. The file is the entry `name` of `folder`
// (which ends with the separator); its path is put together only for a row, so a deep walk does not
// pay for it at every file. Each says whether it reported the file.
class Detectors {
public:
    Detectors(signatures::SignatureDatabase& database, const signatures::HashSignatures& hashes,
              view::RunningProgramStopper& stopper);

    // Where the rows go, for the scan that runs.
    void reportTo(ScanObserver& observer) { m_observer = &observer; }
    // The files judged from now on are members of this archive (none: files of the tree). A
    // member runs as no program: nothing is stopped for it.
    void judgeInside(const Container* container) { m_container = container; }

    // The built-in virus patterns, searched in the whole content; the first matching row in
    // table order names the virus. A file longer than the virus file itself is "File
    // Terinfeksi". A file that cannot be read is not reported.
    bool checkPatterns(std::string_view folder, std::string_view name, const FileDigest& file);

    // The CRC-32 of the whole content looked up in the signature database; an empty or
    // unreadable file is not looked up, and a failed lookup reports nothing.
    bool checkChecksum(std::string_view folder, std::string_view name, const FileDigest& file);

    // The whole-file digests the plan took, looked up in the hash signatures: MD5, then SHA-1,
    // then SHA-256. The row's remark names the digest that matched.
    bool checkHashes(std::string_view folder, std::string_view name, const FileDigest& file);

private:
    // Whether it reported the file: not when an allow list names it.
    bool report(std::string_view folder, std::string_view name, const FileDigest& file,
                std::string virusName, std::string_view remark);
    bool allowed(const FileDigest& file) const;

    ScanObserver* m_observer = nullptr;
    const Container* m_container = nullptr;
    signatures::SignatureDatabase& m_database;
    const signatures::HashSignatures& m_hashes;
    view::RunningProgramStopper& m_stopper;
};

} // namespace trelin::engine
