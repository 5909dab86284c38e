#include "platform/ByteBuffer.h"

#include "platform/MemoryAdvice.h"

namespace trelin::platform {

std::span<std::byte> ByteBuffer::makeRoom(std::size_t count) {
    m_size = 0;
    if (count > m_capacity) {
        m_storage.reset(); // the old bytes are not needed: free them before taking more
        m_storage = std::make_unique_for_overwrite<std::byte[]>(count);
        m_capacity = count;
        adviseLargePages(m_storage.get(), count);
    }
    return {m_storage.get(), count};
}

} // namespace trelin::platform
