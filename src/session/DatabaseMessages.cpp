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
    std::string text = "; entri mulai baris ";
    return text.append(std::to_string(damage.unreachableLine))
        .append(" (")
        .append(quoted(damage.unreachableEntry))
        .append(") tidak dapat dicari");
}

} // namespace

std::string describeDamage(const signatures::DatabaseDamage& damage) {
    using Kind = signatures::DatabaseDamage::Kind;
    switch (damage.kind) {
    case Kind::Empty:
        return "database kosong, tanpa entri dan tanpa baris \"Selesai:Selesai\"";
    case Kind::NoEndLine: {
        std::string text = "baris akhir \"Selesai:Selesai\" tidak ada (";
        return text.append(std::to_string(damage.line))
            .append(" baris terbaca); file yang tidak tercantum tidak dapat diperiksa dengan CRC");
    }
    case Kind::UnitWithoutColon: {
        std::string text = "baris ";
        return text.append(std::to_string(damage.line))
            .append(" (")
            .append(quoted(damage.unit))
            .append(") tidak memiliki titik dua")
            .append(unreachable(damage));
    }
    case Kind::TooLarge:
        return "database terlalu besar untuk memori";
    case Kind::BadVersionLine: {
        std::string text = "baris ";
        return text.append(std::to_string(damage.line))
            .append(" (")
            .append(quoted(damage.unit))
            .append(") bukan baris versi yang sah: versi ditulis \"Versi:\" dan sepuluh angka");
    }
    case Kind::RepeatedVersionLine: {
        std::string text = "baris ";
        return text.append(std::to_string(damage.line))
            .append(" (")
            .append(quoted(damage.unit))
            .append(") adalah baris versi kedua; database hanya boleh memiliki satu");
    }
    }
    return "database rusak";
}

} // namespace trelin::session
