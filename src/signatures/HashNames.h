#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelin::signatures {

// The virus names of a run of hash list lines, their bytes one after the other: a million
// names take what their letters take and four bytes more each, and the list's text is not
// kept.
class HashNames {
public:
    void add(std::string_view name) {
        m_bytes.append(name);
        m_ends.push_back(static_cast<std::uint32_t>(m_bytes.size()));
    }
    std::size_t size() const { return m_ends.size(); }
    std::string_view operator[](std::size_t index) const {
        const std::uint32_t start = index == 0 ? 0 : m_ends[index - 1];
        return std::string_view(m_bytes).substr(start, m_ends[index] - start);
    }
    void reserve(std::size_t bytes, std::size_t names) {
        m_bytes.reserve(bytes);
        m_ends.reserve(names);
    }

private:
    std::string m_bytes;
    std::vector<std::uint32_t> m_ends; // where each name ends in m_bytes
};

} // namespace trelin::signatures
