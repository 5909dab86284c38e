#include "controls/cCommonDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <vector>

namespace trelin::controls {
namespace {

struct FilterEntry {
    QString description;
    QString pattern;
};

// The entries of a filter list whose parts are separated by "|" or ":". An empty part ends the
// list, as two NULs in a row end the system's list; a description without a pattern is dropped.
std::vector<FilterEntry> filterEntries(const QString& filter) {
    QStringList parts;
    QString part;
    for (const QChar c : filter) {
        if (c == QLatin1Char('|') || c == QLatin1Char(':')) {
            parts.append(part);
            part.clear();
        } else {
            part.append(c);
        }
    }
    parts.append(part);
    std::vector<FilterEntry> entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() || parts[i + 1].isEmpty()) {
            break;
        }
        entries.push_back({parts[i], parts[i + 1]});
    }
    return entries;
}

QStringList patternList(const QString& patterns) {
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    return patterns.split(separators, Qt::SkipEmptyParts);
}

// The patterns of an entry as the Qt dialog takes them, separated by spaces.
QString qtPatterns(const QString& pattern) {
    QStringList patterns;
    for (QString one : patternList(pattern)) {
        // "*.*" asks for every file, as the system's dialog reads it on Windows; the Qt dialog
        // would want a dot in the name, and many programs have none.
        if (one == QLatin1String("*.*")) {
            one = QStringLiteral("*");
        }
        if (!patterns.contains(one)) {
            patterns.append(one);
        }
    }
    return patterns.isEmpty() ? QStringLiteral("*") : patterns.join(QLatin1Char(' '));
}

// "Description (patterns)". A description that ends with its own patterns in parentheses
// ("All (*.*)") has them replaced by the ones the dialog really uses; any other is kept whole.
QString qtEntry(const FilterEntry& entry) {
    QString description = entry.description.trimmed();
    const qsizetype open = description.lastIndexOf(QLatin1Char('('));
    if (open >= 0 && description.endsWith(QLatin1Char(')'))) {
        const QString inside = description.mid(open + 1, description.size() - open - 2);
        if (patternList(inside) == patternList(entry.pattern)) {
            description = description.left(open).trimmed();
        }
    }
    const QString patterns = QLatin1Char('(') + qtPatterns(entry.pattern) + QLatin1Char(')');
    return description.isEmpty() ? patterns : description + QLatin1Char(' ') + patterns;
}

// The Qt filter with entry `inUse` (from 1) first, the others after it in their order.
QString qtFilter(const std::vector<FilterEntry>& entries, std::size_t inUse) {
    QStringList list;
    if (inUse >= 1) {
        list.append(qtEntry(entries[inUse - 1]));
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 != inUse) {
            list.append(qtEntry(entries[i]));
        }
    }
    return list.join(QStringLiteral(";;"));
}

// Where the dialog starts: the name to show first, inside InitDir unless it is absolute.
QString startingPoint(const QString& filename, const QString& initDir) {
    if (filename.isEmpty()) {
        return initDir;
    }
    if (initDir.isEmpty() || QFileInfo(filename).isAbsolute()) {
        return filename;
    }
    return QDir(initDir).filePath(filename);
}

QString withDefaultExtension(const QString& path, const QString& defaultExt) {
    QString extension = defaultExt;
    while (extension.startsWith(QLatin1Char('.'))) {
        extension.remove(0, 1);
    }
    const QFileInfo chosen(path);
    if (extension.isEmpty() || chosen.exists() || chosen.fileName().contains(QLatin1Char('.'))) {
        return path;
    }
    return path + QLatin1Char('.') + extension;
}

} // namespace

bool cCommonDialog::VBGetOpenFileName(QString& Filename, QString& FileTitle, bool FileMustExist,
                                      bool MultiSelect, bool& ReadOnly, bool HideReadOnly,
                                      QString& Filter, std::int32_t& FilterIndex,
                                      const QString& InitDir, const QString& DlgTitle,
                                      const QString& DefaultExt, QWidget* Owner,
                                      std::int32_t& flags) {
    m_APIReturn = 0;
    m_ExtendedError = 0;

    std::int32_t requestFlags = flags & ~(ofn::EnableHook | ofn::EnableTemplate);
    if (FileMustExist) {
        requestFlags |= ofn::FileMustExist;
    }
    if (MultiSelect) {
        requestFlags |= ofn::AllowMultiSelect;
    }
    if (ReadOnly) {
        requestFlags |= ofn::ReadOnly;
    }
    if (HideReadOnly) {
        requestFlags |= ofn::HideReadOnly;
    }

    const std::vector<FilterEntry> entries = filterEntries(Filter);
    std::size_t inUse = 0;
    if (!entries.empty()) {
        inUse = FilterIndex >= 1 && static_cast<std::size_t>(FilterIndex) <= entries.size()
                    ? static_cast<std::size_t>(FilterIndex)
                    : 1;
    }

    const std::optional<QString> answer = m_dialogs.chooseOpenFile(
        Owner, DlgTitle, qtFilter(entries, inUse), startingPoint(Filename, InitDir));
    QString chosen;
    if (answer && !answer->isEmpty()) {
        chosen = QFileInfo(withDefaultExtension(*answer, DefaultExt)).absoluteFilePath();
    }
    if (chosen.isEmpty() || (FileMustExist && !QFileInfo::exists(chosen))) {
        Filename.clear();
        FileTitle.clear();
        flags = 0;
        FilterIndex = -1;
        Filter.clear();
        return false;
    }

    m_APIReturn = 1;
    FileTitle = QFileInfo(chosen).fileName();
    // The path as the system writes it: the Qt dialog gives "/" on Windows too.
    Filename = QDir::toNativeSeparators(chosen);
    flags = requestFlags;
    FilterIndex = static_cast<std::int32_t>(inUse);
    Filter = inUse >= 1 ? entries[inUse - 1].description + QChar(u'\0') + entries[inUse - 1].pattern
                        : QString();
    if ((requestFlags & ofn::ReadOnly) != 0) {
        ReadOnly = true;
    }
    return true;
}

} // namespace trelin::controls
