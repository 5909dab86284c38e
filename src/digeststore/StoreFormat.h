#pragma once

// The store's file: a header, then every record sorted by device and inode, each coded against
// the one before. All of it, little-endian:
//
//   magic "TRLNDGST" | version u32 | CRC-32 u32 of everything after it
//   tables version u32 | newest day u32 | record count u64 | body length u64 | body
//
// A record: its field bits (a byte; bit 7: another device follows), the device (LEB128, only
// with bit 7), the inode (LEB128: on the same device, its distance from the one before, less
// one; else itself), the length (LEB128), the change time (zigzag LEB128, its distance from the
// record before's), the modification time (zigzag LEB128, its distance from the change time),
// the day last met (LEB128, days before the newest day), then each field its bits name: the
// CRC-32 (u32), the pattern row (LEB128), the digests (their bytes, MD5, SHA-1, SHA-256), and
// the archive: the fingerprint of
// its members' plans (u64), members examined, the members (names, each length-first; length; field
// bits; their fields), the stop (0 or 1, then its names, end, limit, detail and member).
//
// A file is read whole or not at all: any check failing (the magic, the version, the checksum,
// a count or length past the end, a number out of its range, records out of order, bytes left
// over) refuses it, and nothing of it is used.

#include "digeststore/DigestStore.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace trelin::digeststore {

inline constexpr std::uint32_t StoreFormatVersion = 2;
inline constexpr std::size_t StoreHeaderBytes = 40;

// What refused a store's file.
enum class StoreDamage : std::uint8_t {
    None,
    Short,    // shorter than its header
    Magic,    // not a store file
    Version,  // a format this program does not read
    Checksum, // its bytes are not those it was written with
    Counts,   // the header's counts do not fit the file
    Records,  // a record out of its bounds or its order
    // Not of its bytes: the file could not be read whole (too large for a store, a read
    // error, or no regular file).
    Unreadable,
};

struct StoreReading {
    std::optional<DigestStore> store; // nothing unless damage is None
    StoreDamage damage = StoreDamage::None;
};

// The store's file for `store`.
std::string encodeStore(DigestStore& store);

// The store a file holds, or what is wrong with it.
StoreReading decodeStore(std::span<const std::byte> bytes);

} // namespace trelin::digeststore
