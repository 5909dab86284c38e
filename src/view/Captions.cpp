/*
 * Builds the caption texts: counters and percentages from numbers, and the fixed text each control
 * starts with.
 */
#include "view/Captions.h"

#include <charconv>

namespace trelin::view {

void setCaptionNumber(AntivirusView& view, Control control, std::uint64_t number) {
    // The largest 64-bit number has 20 digits, so the conversion always fits and `error` needs no
    // check.
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    view.setCaption(control, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

std::string percentCaption(int percentage) {
    return std::to_string(percentage) + " % Complete...";
}

std::string_view initialCaption(Control control) {
    switch (control) {
    case Control::ScanButton:
        return ScanCaption;
    case Control::DeleteButton:
        return "Hapus";
    case Control::QuarantineButton:
        return "Karantina";
    case Control::MenuButton:
        return "Menu";
    case Control::Status:
        return "";
    case Control::ExaminedCount:
    case Control::TotalCount:
    case Control::FoundCount:
        return "0";
    case Control::PercentComplete:
        return "0 % Complete...";
    case Control::ElapsedTime:
        return "Elapsed : 00:00:00";
    }
    // Reached only by a value that is no enumerator, as the switch has a case for each one.
    return "";
}

} // namespace trelin::view
