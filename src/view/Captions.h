#pragma once

#include "view/AntivirusView.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelin::view {

inline constexpr std::string_view ScanCaption = "Scan";
inline constexpr std::string_view StopCaption = "Stop";

// A caption read as a whole decimal number; nothing when it is not one.
std::optional<std::uint64_t> captionNumber(const AntivirusView& view, Control control);

void setCaptionNumber(AntivirusView& view, Control control, std::uint64_t number);

// Adds one to a counter caption; a caption that is not a number stays as it is.
void addOne(AntivirusView& view, Control control);

// "42 % Complete..."
std::string percentCaption(int percentage);

// The caption a control of the main window shows when the window is created.
std::string_view initialCaption(Control control);

} // namespace trelin::view
