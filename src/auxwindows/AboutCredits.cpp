#include "auxwindows/AboutCredits.h"

#include "view/WebAddresses.h"

#include <QStringList>

namespace trelin::auxwindows {

QString aboutCredits() {
    // The credits name the team only: no person, no e-mail address. The two lines that would
    // carry an e-mail address under each credit stay empty.
    const QStringList lines = {
        QStringLiteral("Trelin Antivirus"),
        QStringLiteral("Hak Cipta (C) 2011"),
        QString(33, QLatin1Char('-')),
        QString(),
        QStringLiteral("Programmer :"),
        QStringLiteral("Tim Trelin Antivirus"),
        QString(),
        QString(),
        QStringLiteral("Desainer :"),
        QStringLiteral("Tim Trelin Antivirus"),
        QString(),
        QStringLiteral("Terima kasih telah menggunakan"),
        QStringLiteral("Trelin Antivirus, semoga menjadi"),
        QStringLiteral("antivirus terbaik di Indonesia."),
        QStringLiteral("Download versi terbaru di :"),
        QString::fromLatin1(view::DownloadPageAddress),
    };
    QString text;
    for (const QString& line : lines) {
        text += line + QStringLiteral("\r\n");
    }
    return text;
}

} // namespace trelin::auxwindows
