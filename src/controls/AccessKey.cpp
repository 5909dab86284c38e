#include "controls/AccessKey.h"

namespace trelin::controls {

QChar accessKeyOf(QStringView caption) {
    const qsizetype size = caption.size();
    if (size < 2) {
        return {};
    }
    const qsizetype first = caption.indexOf(u'&');
    if (first < 0 || first == size - 1) {
        return {};
    }
    if (caption[first + 1] != u'&') {
        return caption[first + 1].toLower();
    }
    // A second doubled pair ends the search, even when a single "&" follows it later.
    const qsizetype next = caption.indexOf(u'&', first + 2);
    if (next < 0 || next == size - 1 || caption[next + 1] == u'&') {
        return {};
    }
    return caption[next + 1].toLower();
}

} // namespace trelin::controls
