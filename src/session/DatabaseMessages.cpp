#include "session/DatabaseMessages.h"

#include "view/ReportLines.h"

namespace trelin::session {
namespace {

// Enough of a line to recognise it; a damaged file may hold lines of any length.
constexpr std::size_t QuotedLength = 60;

std::string quoted(std::string_view text) {
    std::string shown = view::escapedText(text.substr(0, QuotedLength));
    if (text.size() > QuotedLength) {
        shown += "...";
    }
    return "\"" + shown + "\"";
}

std::string unreachable(const signatures::DatabaseDamage& damage) {
    if (damage.unreachableLine == 0) {
        return "";
    }
    return "; entri mulai baris " + std::to_string(damage.unreachableLine) + " (" +
           quoted(damage.unreachableEntry) + ") tidak dapat dicari";
}

} // namespace

std::string describeDamage(const signatures::DatabaseDamage& damage) {
    using Kind = signatures::DatabaseDamage::Kind;
    switch (damage.kind) {
    case Kind::Empty:
        return "database kosong, tanpa entri dan tanpa baris \"Selesai:Selesai\"";
    case Kind::NoEndLine:
        return "baris akhir \"Selesai:Selesai\" tidak ada (" + std::to_string(damage.line) +
               " baris terbaca); file yang tidak tercantum tidak dapat diperiksa dengan CRC";
    case Kind::UnitWithoutColon:
        return "baris " + std::to_string(damage.line) + " (" + quoted(damage.unit) +
               ") tidak memiliki titik dua" + unreachable(damage);
    case Kind::TooLarge:
        return "database terlalu besar untuk memori";
    }
    return "database rusak";
}

} // namespace trelin::session
