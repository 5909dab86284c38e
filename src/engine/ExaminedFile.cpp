/*
 * Opens a regular file on construction, loads it into the caller's buffer at the first content()
 * call and answers later calls from there.
 */
#include "engine/ExaminedFile.h"

namespace trelin::engine {

ExaminedFile::ExaminedFile(platform::OpenFolder& folder, const platform::FolderEntry& entry,
                           std::string path, platform::ByteBuffer& buffer)
    : m_path(std::move(path)), m_buffer(buffer) {
    if (entry.kind != platform::EntryKind::RegularFile) {
        return;
    }
    m_handle = folder.openRegularFile(entry.name);
    if (m_handle) {
        m_length = m_handle->length();
    } else if (const auto info = folder.pathInfo(entry.name);
               info && info->kind == platform::EntryKind::RegularFile) {
        m_length = info->length; // there, but not readable
    }
}

std::optional<std::span<const std::byte>> ExaminedFile::content() {
    if (!m_readTried) {
        // Set before the attempt, so a failed read is not tried again; the handle is released
        // either way.
        m_readTried = true;
        m_readable = m_handle && platform::readToEnd(*m_handle, m_buffer);
        m_handle.reset();
    }
    if (!m_readable) {
        return std::nullopt;
    }
    // The span points into the shared buffer, so it holds only until that buffer is reused.
    return m_buffer.bytes();
}

} // namespace trelin::engine
