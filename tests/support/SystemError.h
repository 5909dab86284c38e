#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace trelin::testing {

// Leaves the record a failed call leaves when the system refused access, for a stand-in that
// fails in a real call's place.
inline void setAccessDenied() {
#ifdef _WIN32
    SetLastError(ERROR_ACCESS_DENIED);
#else
    errno = EACCES;
#endif
}

} // namespace trelin::testing
