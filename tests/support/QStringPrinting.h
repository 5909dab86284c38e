#pragma once

// GoogleTest prints a QString as the text it holds (UTF-8), not as a list of UTF-16 units.

#include <QString>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
