/*
 * Gives the small windows one look: makeToolWindow sets up the frame and background, and the
 * addLayout functions place labels, buttons and lists on it. Each of these makes a child of the
 * given window, which Qt deletes with its parent, so the returned pointer is for further settings
 * and not for the caller to delete. No state is kept here between calls.
 */
#include "auxwindows/ToolWindowLook.h"

#include "controls/DisplayText.h"
#include "controls/Fonts.h"
#include "controls/PushButton.h"
#include "controls/Twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QTreeWidget>
#include <QWidget>

namespace trelin::auxwindows {

// For 8.25 points, 8.25 * 96 / 72 is 11; adding 0.5 before the cast rounds to the nearest pixel,
// since the cast alone drops the fraction.
QFont msSansSerif(double points) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    // Points on a 96 dots-per-inch screen, as pixels, so the text fits its fixed box anywhere.
    font.setPixelSize(static_cast<int>(points * 96.0 / 72.0 + 0.5));
    return font;
}

QColor buttonTextColour() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::ButtonText);
}

void makeToolWindow(QWidget& window, const QString& caption, QSize client, QColor background) {
    window.setWindowTitle(caption);
    // This replaces all flags the window had, and Qt hides a visible window whose flags change, so
    // call makeToolWindow before the window is shown.
    window.setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    window.setFixedSize(client);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, background);
    window.setPalette(palette);
}

QLabel* addLayoutLabel(QWidget& parent, const char* name, const QRect& place, const QString& text,
                       const QFont& font, QColor colour) {
    auto* label = new QLabel(text, &parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

controls::PushButton* addLayoutButton(QWidget& parent, const char* name, const QRect& place,
                                      const QString& caption) {
    auto* button = new controls::PushButton(&parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setFont(msSansSerif(8.25));
    button->setCaption(caption);
    // Both colours are read once, at creation; a later change of the desktop's palette does not
    // reach the button through them.
    button->setTextColor(buttonTextColour());
    button->setHoverTextColor(buttonTextColour());
    return button;
}

QTreeWidget* addLayoutList(QWidget& parent, const char* name, const QRect& place,
                           const QStringList& headers, std::initializer_list<int> widths) {
    auto* list = new QTreeWidget(&parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setGeometry(place);
    list->setFont(controls::tahoma(8.25));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setTextElideMode(Qt::ElideMiddle);
    list->setHeaderLabels(headers);
    // The widths go to the columns from the left, after the header labels have given the list its
    // columns. Columns beyond the last width keep their default.
    int column = 0;
    for (const int width : widths) {
        list->setColumnWidth(column++, controls::pixels(width));
    }
    return list;
}

// "folder riwayat" becomes "Folder riwayat." while an empty text stays empty: it has no first
// letter to raise, and a lone full stop would say nothing.
QString statusSentence(const std::string& words) {
    QString text = controls::displayText(words);
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
        text += QLatin1Char('.');
    }
    return text;
}

} // namespace trelin::auxwindows
