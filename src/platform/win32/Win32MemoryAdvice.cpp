#include "platform/MemoryAdvice.h"

#include <windows.h>

namespace trelin::platform {

// Large pages need a privilege an ordinary user lacks on Windows: ordinary pages serve.
void adviseLargePages(const void*, std::size_t) {}

std::uint64_t installedMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return ::GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

} // namespace trelin::platform
