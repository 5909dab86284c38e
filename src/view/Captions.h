#pragma once

#include "view/AntivirusView.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelin::view {

inline constexpr std::string_view ScanCaption = "Scan";
inline constexpr std::string_view StopCaption = "Stop";

// Shows a number in a counter caption, in decimal.
void setCaptionNumber(AntivirusView& view, Control control, std::uint64_t number);

// "42 % Complete..."
std::string percentCaption(int percentage);

// The caption a control of the main window shows when the window is created.
std::string_view initialCaption(Control control);

} // namespace trelin::view
