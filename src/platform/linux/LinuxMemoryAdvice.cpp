#include "platform/MemoryAdvice.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace trelin::platform {

void adviseLargePages(const void* data, std::size_t bytes) {
    // Only whole large pages inside the block can be backed by one; advise just those.
    constexpr std::uintptr_t LargePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const auto first = (begin + LargePage - 1) & ~(LargePage - 1);
    const auto last = (begin + bytes) & ~(LargePage - 1);
    if (bytes < LargePage || first >= last) {
        return;
    }
    // Advice only: a refusal leaves ordinary pages, which work as well.
    static_cast<void>(::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE));
}

std::uint64_t installedMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

} // namespace trelin::platform
