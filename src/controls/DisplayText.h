#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace trelin::controls {

// The program keeps paths and database names as bytes, UTF-8 on every system: the Windows
// services convert the system's UTF-16 names to it, and Linux names are UTF-8 in practice.
// Every window converts through this pair, never through the local 8-bit code page, so the
// rule lives in one place and names outside the ANSI code page survive on Windows.

// The text a window shows for the bytes. Bytes that are not UTF-8 (a Linux name in an old
// encoding) each show as U+FFFD, so the rest of the name stays readable.
QString displayText(std::string_view bytes);

// The bytes of a path the user chose or typed: UTF-8.
std::string pathFromText(const QString& text);

// A tooltip that shows `text` as it is: a tooltip reads text that looks like markup as markup,
// and a name may be anything ("<b>" included).
QString literalToolTip(const QString& text);

} // namespace trelin::controls
