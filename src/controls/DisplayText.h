#pragma once

#include <QString>
#include <string_view>

namespace trelin::controls {

// The program keeps paths and database names as the bytes the system gave; a window shows them
// decoded for the user's locale. Every window converts through here, so the rule lives in one
// place.
QString displayText(std::string_view bytes);

} // namespace trelin::controls
