#include "engine/ExaminedFile.h"

namespace trelin::engine {

ExaminedFile::ExaminedFile(platform::FileSystem& files, std::string path, platform::EntryKind kind,
                           std::vector<std::byte>& buffer)
    : m_path(std::move(path)), m_buffer(buffer) {
    if (kind != platform::EntryKind::RegularFile) {
        return;
    }
    m_handle = files.openRegularFile(m_path, platform::LinkPolicy::Refuse);
    if (m_handle) {
        m_length = m_handle->length();
    } else if (const auto info = files.pathInfo(m_path);
               info && info->kind == platform::EntryKind::RegularFile) {
        m_length = info->length; // there, but not readable
    }
}

std::optional<std::span<const std::byte>> ExaminedFile::content() {
    if (!m_readTried) {
        m_readTried = true;
        m_readable = m_handle && platform::readToEnd(*m_handle, m_buffer);
        m_handle.reset();
    }
    if (!m_readable) {
        return std::nullopt;
    }
    return std::span<const std::byte>(m_buffer);
}

} // namespace trelin::engine
