#pragma once

#include "platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trelin::engine {

// The file the scanning pass is at. It is opened once, and its content is read at most once
// into a buffer that the walk reuses, however many detectors look at it.
class ExaminedFile {
public:
    // Opens the entry of `folder` if it is a regular file; any other entry is never opened and
    // has no known length. A regular file that cannot be opened keeps the length the folder
    // reports. `path` is the entry's full path, as rows show it.
    ExaminedFile(platform::OpenFolder& folder, const platform::FolderEntry& entry, std::string path,
                 platform::ByteBuffer& buffer);

    const std::string& path() const { return m_path; }
    // The length in bytes as the file system reports it now; nothing when it cannot be read.
    std::optional<std::uint64_t> length() const { return m_length; }
    // The whole content; nothing when the file cannot be opened or read.
    std::optional<std::span<const std::byte>> content();

private:
    std::string m_path;
    std::optional<std::uint64_t> m_length;
    std::unique_ptr<platform::InputFile> m_handle;
    platform::ByteBuffer& m_buffer;
    bool m_readTried = false;
    bool m_readable = false;
};

} // namespace trelin::engine
