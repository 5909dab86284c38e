#include "platform/MemoryAdvice.h"

#include <cstdint>
#include <sys/mman.h>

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

} // namespace trelin::platform
