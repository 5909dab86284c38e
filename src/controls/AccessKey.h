#pragma once

#include <QChar>
#include <QStringView>

namespace trelin::controls {

// The access key a caption declares, in lower case; a null QChar when it declares none.
// The first "&" decides: a single one names the character after it. When the first is a
// doubled "&&" (a literal ampersand), only the next "&" after that pair is considered, and
// it names the character after it unless it is itself doubled or ends the caption. Captions
// shorter than two characters have no key.
QChar accessKeyOf(QStringView caption);

} // namespace trelin::controls
