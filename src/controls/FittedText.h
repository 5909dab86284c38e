#pragma once

#include <QChar>
#include <QFontMetrics>
#include <QString>

namespace trelin::controls {

// `text` as it fits in `width` pixels of `metrics`' font, for a one-line label that must keep
// the counts at its end in sight. Whole when it fits. Otherwise `path`, where the text names it,
// is shortened the way the scan's status shortens a path: its first folder, "...", and as many
// of its last names as fit (at least the last). Still too wide, the beginning is cut short
// before the end: the end is what follows the path, or the last sentence when no path is named.
QString fittedText(const QString& text, const QString& path, const QFontMetrics& metrics, int width,
                   QChar separator);

} // namespace trelin::controls
