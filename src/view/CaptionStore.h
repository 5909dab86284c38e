#pragma once

#include "view/AntivirusView.h"

#include <array>
#include <string>
#include <string_view>

namespace trelin::view {

// The caption of every named control, as the engine last wrote it. Every view keeps its
// captions here, starting from the captions the main window is created with, so that what a
// view shows and what the engine reads back are one and the same text.
class CaptionStore {
public:
    CaptionStore();

    const std::string& get(Control control) const { return m_captions[indexOf(control)]; }
    // False when the control already showed that text.
    bool set(Control control, std::string_view text);

    static std::size_t indexOf(Control control) { return static_cast<std::size_t>(control); }

private:
    std::array<std::string, ControlCount> m_captions;
};

} // namespace trelin::view
