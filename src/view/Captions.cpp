#include "view/Captions.h"

#include <charconv>

namespace trelin::view {

void setCaptionNumber(AntivirusView& view, Control control, std::uint64_t number) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    view.setCaption(control, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

std::string percentCaption(int percentage) {
    return std::to_string(percentage) + " % Complete...";
}

std::string_view initialCaption(Control control) {
    switch (control) {
    case Control::cmdScan:
        return ScanCaption;
    case Control::cmdHapus:
        return "Hapus";
    case Control::cmdKarantina:
        return "Karantina";
    case Control::cmdMenu:
        return "Menu";
    case Control::status:
        return "";
    case Control::lblFileDiperiksa:
    case Control::lblTotalFile:
    case Control::lblJumlahVirus:
        return "0";
    case Control::lblPercentComplete:
        return "0 % Complete...";
    case Control::Label1:
        return "Elapsed : 00:00:00";
    }
    return "";
}

} // namespace trelin::view
