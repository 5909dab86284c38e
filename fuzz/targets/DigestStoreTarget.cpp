/*
 * Decodes the input as a digest store twice: as it came, and with its checksum recomputed so that
 * changed bytes can get past that test. Each pass runs check, which stops quietly at a refused
 * file and otherwise tests the order and lookup of the records, then encodes and decodes the store
 * again to compare. A broken property leaves as a FuzzFailure.
 */
#include "FuzzTargets.h"
#include "digeststore/StoreFormat.h"
#include "signatures/Crc32.h"

#include <string>

namespace trelin::fuzz {
namespace {

// The span only views the string, so the string must outlive it.
std::span<const std::byte> bytesOf(const std::string& text) {
    return std::as_bytes(std::span(text));
}

// Whether two stores hold the same records, field for field.
bool sameRecords(digeststore::DigestStore& one, digeststore::DigestStore& other) {
    const auto& a = one.records();
    const auto& b = other.records();
    if (a.size() != b.size() || one.tablesVersion() != other.tablesVersion()) {
        // Equal sizes are settled here, so the loop below can index both lists.
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].stamp != b[i].stamp || a[i].lastSeen != b[i].lastSeen ||
            digeststore::digestOf(a[i]) != digeststore::digestOf(b[i])) {
            return false;
        }
    }
    return true;
}

void check(const std::string& file) {
    auto reading = digeststore::decodeStore(bytesOf(file));
    if (reading.store.has_value() != (reading.damage == digeststore::StoreDamage::None)) {
        throw FuzzFailure("a store given with damage, or none without");
    }
    if (!reading.store) {
        return;
    }
    auto& store = *reading.store;
    const auto& records = store.records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].stamp.inode == 0 || (i > 0 && !records[i - 1].before(records[i]))) {
            throw FuzzFailure("record " + std::to_string(i) + " is out of order or of no inode");
        }
        if (store.peek(records[i].stamp) != digeststore::digestOf(records[i])) {
            throw FuzzFailure("record " + std::to_string(i) + " is not found by its stamp");
        }
    }
    // Written again, it reads back the same, in one form, never longer than what was read.
    const std::string written = digeststore::encodeStore(store);
    auto again = digeststore::decodeStore(bytesOf(written));
    if (!again.store || !sameRecords(store, *again.store)) {
        throw FuzzFailure("the store written again does not read back the same");
    }
    // This also catches an encoding that varies with something sameRecords does not compare.
    if (digeststore::encodeStore(*again.store) != written) {
        throw FuzzFailure("the store is not written in one form");
    }
    if (written.size() > file.size()) {
        throw FuzzFailure("the store written again is longer than the file read");
    }
}

} // namespace

void digestStoreTarget(Input input) {
    const std::string file(reinterpret_cast<const char*>(input.data()), input.size());
    check(file);
    // The same with its checksum made right, so the records' checks are reached.
    if (file.size() >= digeststore::StoreHeaderBytes) {
        std::string sealed = file;
        // The checksum covers everything from byte 16 on and sits in bytes 12 to 15, lowest byte
        // first: 0x11223344 is stored as 44 33 22 11. Its own bytes are outside the sum, so
        // writing them does not change it.
        const std::uint32_t crc = signatures::crc32(bytesOf(sealed).subspan(16));
        for (std::size_t i = 0; i < 4; ++i) {
            sealed[12 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
        }
        check(sealed);
    }
}

} // namespace trelin::fuzz
