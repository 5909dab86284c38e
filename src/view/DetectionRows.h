#pragma once

#include "view/AntivirusView.h"

#include <optional>
#include <string_view>
#include <vector>

namespace trelin::view {

// The rows of a result list with the 1-based positions the engine speaks of; views without a
// list widget of their own keep their rows here.
class DetectionRows {
public:
    void clear() { m_rows.clear(); }
    void append(DetectionRow row) { m_rows.push_back(std::move(row)); }
    std::size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }

    const DetectionRow* at(std::size_t position) const {
        if (position < 1 || position > m_rows.size()) {
            return nullptr;
        }
        return &m_rows[position - 1];
    }

    bool removeAt(std::size_t position) {
        if (position < 1 || position > m_rows.size()) {
            return false;
        }
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(position - 1));
        return true;
    }

    const std::vector<DetectionRow>& all() const { return m_rows; }

private:
    std::vector<DetectionRow> m_rows;
};

} // namespace trelin::view
