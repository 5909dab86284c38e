#pragma once

#include <cstdint>
#include <string>

namespace trelin::platform {

// Why an entry of a scanned tree could not be opened, listed or read, as the system said it.
struct ReadFailure {
    enum class Kind : std::uint8_t {
        Gone,        // nothing there any more: there is nothing left to read
        Denied,      // no permission
        InUse,       // locked by another program
        Changed,     // no longer what was listed (swapped for a link, a folder or a device)
        DeviceError, // the medium failed
        Other,
    };
    Kind kind = Kind::Other;
    long code = 0; // the system's own number
};

// The failure of the last file call of this thread that failed; ask right after it, before any
// other call can overwrite the system's record.
ReadFailure lastReadFailure();

// The failure in a few words for the user ("akses ditolak").
std::string describe(const ReadFailure& failure);

} // namespace trelin::platform
