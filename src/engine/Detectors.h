#pragma once

#include "engine/FileDigest.h"
#include "signatures/SignatureDatabase.h"
#include "view/AntivirusView.h"
#include "view/RunningProgramStopper.h"

#include <string>
#include <string_view>

namespace trelin::engine {

inline constexpr std::string_view InfectedRemark = "File Terinfeksi";

// The two detectors. Each one that hits appends a Detection row, stops the programs running
// the file and raises lblJumlahVirus by one.
class Detectors {
public:
    Detectors(view::AntivirusView& view, signatures::SignatureDatabase& database,
              view::RunningProgramStopper& stopper);

    // The built-in virus patterns, searched in the whole content; the first matching row in
    // table order names the virus. A file longer than the virus file itself is "File
    // Terinfeksi". A file that cannot be read is not reported.
    void CEK_DENGAN_STRING(const std::string& path, const FileDigest& file);

    // The CRC-32 of the whole content looked up in the signature database; an empty or
    // unreadable file is looked up under "0", and a failed lookup reports nothing.
    void CEK_DENGAN_CRC(const std::string& path, const FileDigest& file);

private:
    void report(const std::string& path, const FileDigest& file, std::string virusName,
                std::string_view remark);

    view::AntivirusView& m_view;
    signatures::SignatureDatabase& m_database;
    view::RunningProgramStopper& m_stopper;
};

} // namespace trelin::engine
