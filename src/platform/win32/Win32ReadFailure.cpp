/*
 * Sorts the calling thread's last Windows error into the kinds of read failure, keeping the error
 * code beside the kind. It has to be called right after the failed call, since another system call
 * in between may overwrite that error.
 */
#include "platform/ReadFailure.h"

#include <windows.h>

namespace trelin::platform {

ReadFailure lastReadFailure() {
    const DWORD error = GetLastError();
    using Kind = ReadFailure::Kind;
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return {Kind::Gone, static_cast<long>(error)};
    case ERROR_ACCESS_DENIED:
        return {Kind::Denied, static_cast<long>(error)};
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return {Kind::InUse, static_cast<long>(error)};
    case ERROR_DIRECTORY:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
        return {Kind::Changed, static_cast<long>(error)};
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_IO_DEVICE:
    case ERROR_NOT_READY:
        return {Kind::DeviceError, static_cast<long>(error)};
    // Codes without a kind of their own still reach the caller as numbers.
    default:
        return {Kind::Other, static_cast<long>(error)};
    }
}

} // namespace trelin::platform
