#pragma once

#include "controls/Artwork.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <string>

class QLabel;
class QTreeWidget;
class QWidget;

namespace trelin::controls {
class PushButton;
}

namespace trelin::auxwindows {

// What the small windows of the program share: a fixed tool-window frame, a plain background,
// labels and push buttons placed by the layout.

// MS Sans Serif, the font of the buttons and the default font of the windows' layouts.
QFont msSansSerif(double points);

// The desktop's button-text colour, the caption colour the layouts give the buttons.
QColor buttonTextColour();

// The bright green of the tool windows' texts on their dark faces.
inline const QColor TextGreen{controls::Green};

// A fixed tool window: a thin caption bar with a close box only, not resizable, not in the
// taskbar, with a client area of the given size in pixels and a plain background.
void makeToolWindow(QWidget& window, const QString& caption, QSize client, QColor background);

// A label of a layout: word-wrapped within its box, text at its top left, `colour` on a
// transparent background.
QLabel* addLayoutLabel(QWidget& parent, const char* name, const QRect& place, const QString& text,
                       const QFont& font, QColor colour);

// A push button of a layout in MS Sans Serif 8.25 with the button-text colour, which stays
// under the pointer (the layouts give no hover colour).
controls::PushButton* addLayoutButton(QWidget& parent, const char* name, const QRect& place,
                                      const QString& caption);

// A list of rows with columns, as the quarantine and history windows show their entries: in
// Tahoma 8.25, without the tree's lines, a long text shortened in its middle (a path keeps its
// file name in sight), the columns `widths` twips wide.
QTreeWidget* addLayoutList(QWidget& parent, const char* name, const QRect& place,
                           const QStringList& headers, std::initializer_list<int> widths);

// A store's words ("folder riwayat milik pengguna lain: ...") as a sentence of a status line.
QString statusSentence(const std::string& words);

} // namespace trelin::auxwindows
