/*
 * Converts between a digest made of optionals and the compact record the table holds, where a bit
 * in fields says whether a value is present. A zero crc or virusRow therefore means nothing
 * without its bit.
 */
#include "digeststore/StoreRecord.h"

namespace trelin::digeststore {

Record recordOf(const platform::FileStamp& stamp, const StoredDigest& digest, Day seen) {
    Record record;
    record.stamp = stamp;
    record.lastSeen = seen;
    const auto& contents = digest.contents;
    if (contents.crc) {
        record.fields |= field::Crc;
        record.crc = *contents.crc;
    }
    if (contents.patternsSearched) {
        record.fields |= field::PatternsSearched;
        // Nested so that the row's bit comes only with PatternsSearched; decodeStore() refuses a
        // record with the row's bit alone.
        if (contents.virusRow) {
            record.fields |= field::VirusRow;
            record.virusRow = *contents.virusRow;
        }
    }
    RecordExtras extras;
    bool anyExtra = false;
    for (std::size_t kind = 0; kind < platform::DigestKindCount; ++kind) {
        if (contents.digests[kind]) {
            record.fields |= field::digest(kind);
            extras.digests[kind] = *contents.digests[kind];
            anyExtra = true;
        }
    }
    if (digest.archive) {
        record.fields |= field::Archive;
        extras.archive = digest.archive;
        anyExtra = true;
    }
    // A plain file's record keeps a null pointer and costs no allocation. Copies of a record share
    // the extras, which are const for that reason.
    if (anyExtra) {
        record.extras = std::make_shared<const RecordExtras>(std::move(extras));
    }
    return record;
}

StoredDigest digestOf(const Record& record) {
    StoredDigest digest;
    auto& contents = digest.contents;
    if ((record.fields & field::Crc) != 0) {
        contents.crc = record.crc;
    }
    contents.patternsSearched = (record.fields & field::PatternsSearched) != 0;
    if ((record.fields & field::VirusRow) != 0) {
        contents.virusRow = record.virusRow;
    }
    if (record.extras) {
        for (std::size_t kind = 0; kind < platform::DigestKindCount; ++kind) {
            // The extras have a slot for each kind, filled or not, so only the bit tells a digest
            // from an empty slot.
            if ((record.fields & field::digest(kind)) != 0) {
                contents.digests[kind] = record.extras->digests[kind];
            }
        }
        digest.archive = record.extras->archive;
    }
    return digest;
}

} // namespace trelin::digeststore
