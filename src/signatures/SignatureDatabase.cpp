/*
 * Answers checksum lookups from a parsed copy of the database file that is kept between calls.
 * lookup() and damage() both go through currentIndex(), which asks the watch first, compares
 * stamps next, and calls load() only when the stamp differs. A held index always has a stamp
 * beside it.
 */
#include "signatures/SignatureDatabase.h"

#include <new>
#include <stdexcept>

namespace trelin::signatures {

SignatureDatabase::SignatureDatabase(platform::FileSystem& files, std::string path)
    : SignatureDatabase(files, DatabaseLocation::named(std::move(path))) {}

SignatureDatabase::SignatureDatabase(platform::FileSystem& files, DatabaseLocation location)
    : m_files(files), m_location(std::move(location)),
      m_watch(m_files.watchFile(m_location.path())) {}

void SignatureDatabase::moveTo(DatabaseLocation location) {
    m_location = std::move(location);
    m_watch = m_files.watchFile(m_location.path());
    // Forgets everything read so far, so the next call looks at the new location whatever its
    // watch says.
    m_looked = false;
    m_stamp.reset();
    m_index.reset();
    m_tooLarge = false;
}

const DatabaseIndex* SignatureDatabase::currentIndex() {
    if (!m_looked || m_watch->mayHaveChanged()) {
        m_watch->restart(); // before the stamp: a change from here on is reported
        m_looked = true;
        const auto stamp = m_location.stamp(m_files);
        if (!stamp) {
            m_index.reset();
            m_stamp.reset();
            m_tooLarge = false;
        } else if (m_stamp != stamp) {
            m_stamp = stamp;
            load();
        }
    }
    // Points into m_index, so a later reload or moveTo() leaves the pointer dangling.
    return m_index ? &*m_index : nullptr;
}

void SignatureDatabase::load() {
    m_index.reset();
    m_tooLarge = false;
    const auto file = m_location.open(m_files);
    if (!file) {
        m_stamp.reset();
        return;
    }
    try {
        platform::ByteBuffer content;
        if (!platform::readToEnd(*file, content)) {
            m_stamp.reset();
            return;
        }
        m_index.emplace(std::move(content));
    } catch (const std::bad_alloc&) {
        // The stamp stays set here, so a file that did not fit is not read again until its stamp
        // changes.
        m_tooLarge = true;
    } catch (const std::length_error&) {
        m_tooLarge = true;
    }
}

std::optional<DatabaseDamage> SignatureDatabase::damage() {
    // Must come first, since it may reload the file and so change m_tooLarge.
    const DatabaseIndex* index = currentIndex();
    if (m_tooLarge) {
        return DatabaseDamage{.kind = DatabaseDamage::Kind::TooLarge};
    }
    return index != nullptr ? index->damage() : std::nullopt;
}

std::optional<std::string> SignatureDatabase::lookup(std::uint32_t checksum) {
    const DatabaseIndex* index = currentIndex();
    if (index == nullptr) {
        ++m_failedLookups;
        return std::nullopt;
    }
    std::string result;
    // A name found counts even if the file is damaged further on; a missing one gives "" only when
    // the end line was reached.
    if (const auto name = index->firstNameOf(checksum)) {
        result = *name;
    } else if (index->ending() != DatabaseIndex::Ending::EndLine) {
        ++m_failedLookups;
        return std::nullopt;
    }
    if (m_markedChecksum == checksum) {
        result = MarkedVirusName;
    }
    return result;
}

} // namespace trelin::signatures
