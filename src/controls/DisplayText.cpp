/*
 * Converts text by explicit length, so embedded zero bytes do not cut it short.
 */
#include "controls/DisplayText.h"

#include <QByteArray>

namespace trelin::controls {

QString displayText(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string pathFromText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString literalToolTip(const QString& text) {
    // Only the name is escaped: its "<" becomes "&lt;", while the wrapping paragraph still works
    // as markup.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace trelin::controls
