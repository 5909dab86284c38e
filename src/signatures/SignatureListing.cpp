#include "signatures/SignatureListing.h"

#include "signatures/BuiltinTables.h"
#include "signatures/DatabaseIndex.h"
#include "signatures/TextUnits.h"

#include <new>
#include <stdexcept>
#include <string_view>

namespace trelin::signatures {
namespace {

constexpr std::string_view EndName = "Selesai";

// The name part of a read unit: everything after its first colon, or the whole unit.
std::string_view namePart(std::string_view unit) {
    const auto colon = unit.find(':');
    return colon == std::string_view::npos ? unit : unit.substr(colon + 1);
}

// Appends the names of the database's text; true when its end was met (the end line, or a name
// part "Selesai"), false when it ends too early.
bool appendDatabaseNames(std::string_view text, std::vector<std::string>& names) {
    TextUnitReader reader(text);
    std::string_view unit;
    while (reader.next(unit)) {
        if (isVersionLine(unit)) {
            continue; // the database's version, no virus
        }
        const std::string_view name = namePart(unit);
        if (name == EndName) {
            return true;
        }
        names.emplace_back(name);
    }
    return false;
}

} // namespace

SignatureListing listSignatures(platform::FileSystem& files, const DatabaseLocation& database) {
    SignatureListing listing;
    platform::ByteBuffer content;
    try {
        const auto file = database.open(files);
        if (file && platform::readToEnd(*file, content)) {
            listing.databaseComplete = appendDatabaseNames(content.text(), listing.names);
            listing.databaseVersion = DatabaseIndex(std::move(content)).version();
        }
    } catch (const std::bad_alloc&) {
        // too large for this machine's memory: as unreadable for the list
    } catch (const std::length_error&) {
    }
    for (const auto& entry : virusSignatures()) {
        listing.names.push_back(entry.name);
    }
    return listing;
}

SignatureListing listSignatures(platform::FileSystem& files, const std::string& databasePath) {
    return listSignatures(files, DatabaseLocation::named(databasePath));
}

} // namespace trelin::signatures
