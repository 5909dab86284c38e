#include "platform/MemoryAdvice.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace trelin::platform {

void adviseLargePages(const void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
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
#else
    static_cast<void>(data);
    static_cast<void>(bytes);
#endif
}

} // namespace trelin::platform
