/*
 * Keeps one caption per control, indexed by the enumerator's value, and tells the caller whether a
 * write changed the text.
 */
#include "view/CaptionStore.h"

#include "view/Captions.h"

namespace trelin::view {

CaptionStore::CaptionStore() {
    for (std::size_t i = 0; i < m_captions.size(); ++i) {
        m_captions[i] = initialCaption(static_cast<Control>(i));
    }
}

bool CaptionStore::set(Control control, std::string_view text) {
    auto& held = m_captions[indexOf(control)];
    if (held == text) {
        return false;
    }
    held.assign(text);
    return true;
}

} // namespace trelin::view
