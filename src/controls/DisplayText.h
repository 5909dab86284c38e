#pragma once

#include <QString>
#include <string_view>

namespace trelin::controls {

// The program keeps paths and database names as the bytes the system gave; a window shows them
// decoded for the user's locale. Every window converts through here, so the rule lives in one
// place.
QString displayText(std::string_view bytes);

// A tooltip that shows `text` as it is: a tooltip reads text that looks like markup as markup,
// and a name may be anything ("<b>" included).
QString literalToolTip(const QString& text);

} // namespace trelin::controls
