#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

namespace trelin::platform {

// A byte buffer that is reused from file to file. Unlike a vector it never fills new room with
// zeros first: every byte a reader looks at has just been written by a read.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(ByteBuffer&&) noexcept = default;
    ByteBuffer& operator=(ByteBuffer&&) noexcept = default;

    // Room for `count` bytes from the start, with no content kept: the size becomes 0. Throws
    // std::length_error for more than the machine's memory (such a buffer could never be filled
    // without swapping it all out), std::bad_alloc when the room cannot be had.
    std::span<std::byte> makeRoom(std::size_t count);
    // The content is the first `count` bytes of the room, which must have been written.
    void setSize(std::size_t count) { m_size = count < m_capacity ? count : m_capacity; }

    std::span<const std::byte> bytes() const { return {m_storage.get(), m_size}; }
    std::string_view text() const {
        return {reinterpret_cast<const char*>(m_storage.get()), m_size};
    }

    // A buffer holding a copy of `text`: what a parser of file content is handed in tests and
    // fuzz targets.
    static ByteBuffer holding(std::string_view text) {
        ByteBuffer buffer;
        if (!text.empty()) {
            std::memcpy(buffer.makeRoom(text.size()).data(), text.data(), text.size());
        }
        buffer.setSize(text.size());
        return buffer;
    }

private:
    static constexpr std::size_t MinimumCapacity = 64 * 1024;

    std::unique_ptr<std::byte[]> m_storage;
    std::size_t m_capacity = 0;
    std::size_t m_size = 0;
};

} // namespace trelin::platform
