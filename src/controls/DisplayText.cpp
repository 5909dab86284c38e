#include "controls/DisplayText.h"

namespace trelin::controls {

QString displayText(std::string_view bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace trelin::controls
