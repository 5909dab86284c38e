#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trelin::testing {

// A POSIX ustar header block of a regular file: what the tests need of tar without any tool, so
// the same archives are read under wine too.
std::string tarHeader(std::string_view name, std::uint64_t size);

// A whole tar archive of the members given (name, content), ended by its two empty blocks.
std::string tarOf(const std::vector<std::pair<std::string, std::string>>& members);

// A tar of `count` empty members, made as it is read and never held whole: a million members
// cost 512 MB of archive that never exists. It counts the bytes it served.
class GeneratedTarFile final : public platform::InputFile {
public:
    explicit GeneratedTarFile(std::uint64_t count) : m_count(count) {}

    std::uint64_t length() const override { return (m_count + 2) * 512; }
    std::optional<std::size_t> read(std::span<std::byte> into) override;
    bool readsAtOffsets() const override { return true; }
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> into) override;

    std::uint64_t bytesServed() const { return m_served; }

private:
    std::uint64_t m_count;
    std::uint64_t m_position = 0;
    std::uint64_t m_served = 0;
};

} // namespace trelin::testing
