#include "controls/FittedText.h"

#include <QStringList>

namespace trelin::controls {
namespace {

// As the scan's status text: the head ends at the first separator from the fourth character.
constexpr qsizetype HeadSearchStart = 3;

bool fits(const QString& text, const QFontMetrics& metrics, int width) {
    return metrics.horizontalAdvance(text) <= width;
}

} // namespace

QString fittedText(const QString& text, const QString& path, const QFontMetrics& metrics, int width,
                   QChar separator) {
    if (fits(text, metrics, width)) {
        return text;
    }
    const qsizetype at = path.isEmpty() ? -1 : text.indexOf(path);
    QString shortest = text;
    // Where the end that must stay whole begins: after the path, or the last sentence.
    qsizetype endStart = -1;
    if (at >= 0) {
        const qsizetype headEnd =
            path.size() > HeadSearchStart ? path.indexOf(separator, HeadSearchStart) : -1;
        const bool trailing = path.endsWith(separator);
        const QString rest =
            headEnd < 0 ? QString()
                        : path.mid(headEnd + 1, path.size() - headEnd - 1 - (trailing ? 1 : 0));
        const QStringList names = rest.split(separator);
        endStart = at + path.size();
        // From the most names kept to the last alone; keeping them all is the path itself.
        for (qsizetype kept = names.size() - 1; kept >= 1; --kept) {
            QString shortened = path.left(headEnd + 1) + QStringLiteral("...") + separator +
                                names.mid(names.size() - kept).join(separator);
            if (trailing) {
                shortened += separator;
            }
            shortest = QString(text).replace(at, path.size(), shortened);
            endStart = at + shortened.size();
            if (fits(shortest, metrics, width)) {
                return shortest;
            }
        }
    } else {
        const qsizetype sentence = text.lastIndexOf(QStringLiteral(". "));
        endStart = sentence < 0 ? -1 : sentence + 2;
    }
    // The beginning gives way before the end, which carries the counts.
    if (endStart > 0) {
        const QString end = shortest.mid(endStart);
        const QString begin = metrics.elidedText(shortest.left(endStart), Qt::ElideRight,
                                                 width - metrics.horizontalAdvance(end));
        if (!begin.isEmpty() && fits(begin + end, metrics, width)) {
            return begin + end;
        }
    }
    return metrics.elidedText(shortest, Qt::ElideLeft, width);
}

} // namespace trelin::controls
