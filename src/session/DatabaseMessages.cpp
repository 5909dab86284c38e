/*
 * Words the damage found in a signature database or a hash list as one line that gives the place
 * and quotes the offending text. The two describeDamage overloads each switch on the kind of
 * damage, and both pass file content through quotedLine, which bounds and escapes it. For hash
 * lists, hashListProblem gives the short verdict and describeDamage the detail, so their cases
 * have to stay matched.
 */
#include "session/DatabaseMessages.h"

#include "view/ReportLines.h"

namespace trelin::session {
namespace {

// Enough of a line to recognise it; a damaged file may hold lines of any length.
constexpr std::size_t QuotedLength = 60;

// Cuts before escaping, so the limit counts bytes of the file and an escape sequence is not split;
// the shown text can therefore be longer than 60 characters. A text of exactly 60 bytes is shown
// whole, one of 61 gets its first 60 and "...".
std::string quotedLine(std::string_view text) {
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
        .append(quotedLine(damage.unreachableEntry))
        .append(") tidak dapat dicari");
}

} // namespace

std::string describeDamage(const signatures::DatabaseDamage& damage) {
    using Kind = signatures::DatabaseDamage::Kind;
    switch (damage.kind) {
    case Kind::Empty:
        return "database kosong, tanpa entri dan tanpa baris \"Selesai:Selesai\"";
    // Here damage.line serves as the number of lines read, not as the place of a faulty one: a
    // value of 120 gives "120 baris terbaca".
    case Kind::NoEndLine: {
        std::string text = "baris akhir \"Selesai:Selesai\" tidak ada (";
        return text.append(std::to_string(damage.line))
            .append(" baris terbaca); file yang tidak tercantum tidak dapat diperiksa dengan CRC");
    }
    case Kind::UnitWithoutColon: {
        std::string text = "baris ";
        return text.append(std::to_string(damage.line))
            .append(" (")
            .append(quotedLine(damage.unit))
            .append(") tidak memiliki titik dua")
            .append(unreachable(damage));
    }
    case Kind::TooLarge:
        return "database terlalu besar untuk memori";
    case Kind::BadVersionLine: {
        std::string text = "baris ";
        return text.append(std::to_string(damage.line))
            .append(" (")
            .append(quotedLine(damage.unit))
            .append(") bukan baris versi yang sah: versi ditulis \"Versi:\" dan sepuluh angka");
    }
    case Kind::RepeatedVersionLine: {
        std::string text = "baris ";
        return text.append(std::to_string(damage.line))
            .append(" (")
            .append(quotedLine(damage.unit))
            .append(") adalah baris versi kedua; database hanya boleh memiliki satu");
    }
    }
    // Reached only by a value outside the cases above, since each of them returns.
    return "database rusak";
}

std::string hashListProblem(const signatures::HashListDamage& damage) {
    using Kind = signatures::HashListDamage::Kind;
    switch (damage.kind) {
    case Kind::Missing:
        return "tidak ditemukan";
    case Kind::NotARegularFile:
        return "bukan file biasa";
    case Kind::Unreadable:
        return "tidak dapat dibaca";
    // These kinds share the word "rusak" and get their detail from describeDamage. They are listed
    // instead of left to a default, so a compiler that checks enum switches can point out a kind
    // added later.
    case Kind::TooLarge:
    case Kind::LineTooLong:
    case Kind::MissingField:
    case Kind::BadHash:
    case Kind::WrongHashKind:
    case Kind::BadSize:
    case Kind::EmptyName:
        break;
    }
    return "rusak";
}

std::string describeDamage(const signatures::HashListDamage& damage) {
    using Kind = signatures::HashListDamage::Kind;
    using List = signatures::HashListKind;
    // Leaves the bracket open, so each text appended to it has to start with ")" or, as for a
    // missing field, close it before going on. The deduced return type is a plain string, so the
    // caller gets a copy and not a reference to the local text.
    const auto atLine = [&damage] {
        std::string text = "baris ";
        return text.append(std::to_string(damage.line))
            .append(" (")
            .append(quotedLine(damage.text));
    };
    switch (damage.kind) {
    // Empty because hashListProblem already says all there is for these three; a caller has to
    // expect no detail line.
    case Kind::Missing:
    case Kind::NotARegularFile:
    case Kind::Unreadable:
        return "";
    case Kind::TooLarge:
        return "file signature hash terlalu besar untuk dibaca";
    case Kind::LineTooLong:
        return atLine()
            .append(") terlalu panjang: satu baris paling banyak ")
            .append(std::to_string(signatures::HashListLineLimit))
            .append(" byte");
    case Kind::MissingField:
        return atLine().append(") tidak berbentuk HASH:UKURAN:NAMA");
    case Kind::BadHash:
        return atLine().append(
            ") tidak memiliki hash MD5, SHA1 atau SHA256 yang sah (32, 40 atau 64 angka "
            "heksadesimal)");
    // The list's kind decides which hashes the message says belong there; anything but Md5 is
    // worded as the .hsb list.
    case Kind::WrongHashKind:
        return atLine().append(damage.list == List::Md5
                                   ? ") bukan hash MD5; file .hdb hanya memuat MD5"
                                   : ") bukan hash SHA1 atau SHA256; file .hsb hanya memuat "
                                     "SHA1 dan SHA256");
    case Kind::BadSize:
        return atLine().append(
            ") tidak memiliki ukuran yang sah: jumlah byte di atas nol, atau \"*\"");
    case Kind::EmptyName:
        return atLine().append(") tidak memiliki nama virus");
    }
    return "";
}

} // namespace trelin::session
