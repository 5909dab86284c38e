#include "platform/ReadFailure.h"

#include <cerrno>

namespace trelin::platform {

ReadFailure lastReadFailure() {
    const int error = errno;
    using Kind = ReadFailure::Kind;
    switch (error) {
    case ENOENT:
        return {Kind::Gone, error};
    case EACCES:
    case EPERM:
        return {Kind::Denied, error};
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        return {Kind::InUse, error};
    // O_NOFOLLOW met a link, O_DIRECTORY met a file, or a listed regular file is now a folder,
    // a FIFO or a device.
    case ELOOP:
    case ENOTDIR:
    case EISDIR:
    case ENXIO:
    case ESTALE:
        return {Kind::Changed, error};
    case EIO:
        return {Kind::DeviceError, error};
    default:
        return {Kind::Other, error};
    }
}

} // namespace trelin::platform
