#include "signatures/SignatureDatabase.h"

namespace trelin::signatures {

SignatureDatabase::SignatureDatabase(platform::FileSystem& files, std::string path)
    : m_files(files), m_path(std::move(path)), m_watch(m_files.watchFile(m_path)) {}

const DatabaseIndex* SignatureDatabase::currentIndex() {
    if (m_index && !m_watch->mayHaveChanged()) {
        return &*m_index;
    }
    m_watch->restart(); // before the stamp: a change from here on is reported
    const auto stamp = m_files.stampFollowingLinks(m_path);
    if (!stamp) {
        m_index.reset();
        m_stamp.reset();
        return nullptr;
    }
    if (m_index && m_stamp == stamp) {
        return &*m_index;
    }
    m_index.reset();
    m_stamp.reset();
    const auto file = m_files.openRegularFile(m_path, platform::LinkPolicy::Follow);
    platform::ByteBuffer content;
    if (!file || !platform::readToEnd(*file, content)) {
        return nullptr;
    }
    m_index.emplace(std::move(content));
    m_stamp = stamp;
    return &*m_index;
}

std::optional<std::string> SignatureDatabase::LookupDatabase(std::string_view key) {
    const DatabaseIndex* index = currentIndex();
    if (index == nullptr) {
        return std::nullopt;
    }
    std::string result;
    if (const auto name = index->firstNameOf(key)) {
        result = *name;
    } else if (index->ending() != DatabaseIndex::Ending::EndLine) {
        return std::nullopt;
    }
    if (!m_markedChecksum.empty() && key == m_markedChecksum) {
        result = MarkedVirusName;
    }
    return result;
}

} // namespace trelin::signatures
