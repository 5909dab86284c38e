/*
 * Words a read failure for the user; kinds with a known cause get a fixed phrase, without the
 * system's number.
 */
#include "platform/ReadFailure.h"

namespace trelin::platform {

std::string describe(const ReadFailure& failure) {
    switch (failure.kind) {
    case ReadFailure::Kind::Gone:
        return "sudah tidak ada";
    case ReadFailure::Kind::Denied:
        return "akses ditolak";
    case ReadFailure::Kind::InUse:
        return "sedang dikunci program lain";
    case ReadFailure::Kind::Changed:
        return "berubah saat diperiksa";
    case ReadFailure::Kind::DeviceError:
        return "kesalahan baca pada perangkat";
    case ReadFailure::Kind::Other:
        break;
    }
    // Only Other gets here, where the number is the one clue left: code 5 gives "kesalahan sistem
    // nomor 5".
    std::string text = "kesalahan sistem nomor ";
    return text.append(std::to_string(failure.code));
}

} // namespace trelin::platform
