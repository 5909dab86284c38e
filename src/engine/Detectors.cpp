#include "engine/Detectors.h"

#include "engine/Captions.h"
#include "signatures/BuiltinTables.h"
#include "signatures/ChecksumText.h"
#include "signatures/Crc32.h"
#include "signatures/clsCRC.h"

#include <vector>

namespace trelin::engine {
namespace {

std::vector<std::string> virusPatterns() {
    std::vector<std::string> patterns;
    for (const auto& row : signatures::virusSignatures()) {
        patterns.push_back(row.pattern);
    }
    return patterns;
}

} // namespace

Detectors::Detectors(AntivirusView& view, signatures::SignatureDatabase& database,
                     RunningProgramStopper& stopper)
    : m_view(view), m_database(database), m_stopper(stopper), m_virusPatterns(virusPatterns()) {}

void Detectors::report(const ExaminedFile& file, std::string virusName, std::string_view remark) {
    m_view.appendRow(DetectionRow{std::move(virusName), file.path(), file.length().value_or(0),
                                  std::string(remark)});
    m_stopper.stopProgramsRunning(file.path());
    addOne(m_view, Control::lblJumlahVirus);
}

void Detectors::CEK_DENGAN_STRING(ExaminedFile& file) {
    const auto content = file.content();
    if (!content) {
        return;
    }
    const auto row = m_virusPatterns.firstMatch(*content);
    if (!row) {
        return;
    }
    const auto& signature = signatures::virusSignatures()[*row];
    const auto length = file.length().value_or(0);
    const bool longer = static_cast<std::int64_t>(signature.size) < 0 ||
                        static_cast<std::uint64_t>(signature.size) < length;
    report(file, signature.name, longer ? InfectedRemark : std::string_view{});
}

void Detectors::CEK_DENGAN_CRC(ExaminedFile& file) {
    std::optional<std::int32_t> checksum;
    if (const auto content = file.content(); content && !content->empty()) {
        checksum = signatures::asSigned(signatures::crc32(*content));
    }
    const auto name = m_database.LookupDatabase(signatures::ChecksumText(checksum));
    if (!name || name->empty()) {
        return;
    }
    report(file, *name, {});
}

} // namespace trelin::engine
