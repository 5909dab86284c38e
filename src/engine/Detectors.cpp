#include "engine/Detectors.h"

#include "signatures/BuiltinTables.h"
#include "signatures/ChecksumText.h"
#include "signatures/Crc32.h"
#include "view/Captions.h"

namespace trelin::engine {

using view::Control;
using view::DetectionRow;

Detectors::Detectors(view::AntivirusView& view, signatures::SignatureDatabase& database,
                     view::RunningProgramStopper& stopper)
    : m_view(view), m_database(database), m_stopper(stopper) {}

void Detectors::report(const std::string& path, const FileDigest& file, std::string virusName,
                       std::string_view remark) {
    m_view.appendRow(DetectionRow{std::move(virusName), path, file.length.value_or(0),
                                  std::string(remark), file.stamp});
    m_stopper.stopProgramsRunning(path, file.stamp.identity());
    addOne(m_view, Control::lblJumlahVirus);
}

void Detectors::CEK_DENGAN_STRING(const std::string& path, const FileDigest& file) {
    if (!file.readable || !file.virusRow) {
        return;
    }
    const auto& signature = signatures::virusSignatures()[*file.virusRow];
    const auto length = file.length.value_or(0);
    const bool longer = static_cast<std::int64_t>(signature.size) < 0 ||
                        static_cast<std::uint64_t>(signature.size) < length;
    report(path, file, signature.name, longer ? InfectedRemark : std::string_view{});
}

void Detectors::CEK_DENGAN_CRC(const std::string& path, const FileDigest& file) {
    std::optional<std::int32_t> checksum;
    if (file.readable && file.crc) {
        checksum = signatures::asSigned(*file.crc);
    }
    const auto name = m_database.LookupDatabase(signatures::ChecksumText(checksum));
    if (!name || name->empty()) {
        return;
    }
    report(path, file, *name, {});
}

} // namespace trelin::engine
