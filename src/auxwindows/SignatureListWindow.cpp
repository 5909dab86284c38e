/*
 * Shows the names that listSignatures gives as a numbered list, with their count and, in a taller
 * layout, the path and version of the database. The constructor places the widgets and settles
 * whether the database line exists; the list and the texts that depend on the listing come when
 * showEvent calls fillList. hideEvent empties the list again, so the names stay in the widget just
 * while the window is open. A null m_databaseInUse tells fillList that this window has no database
 * line.
 */
#include "auxwindows/SignatureListWindow.h"

#include "auxwindows/ToolWindowLook.h"
#include "controls/DisplayText.h"
#include "controls/Fonts.h"
#include "controls/PushButton.h"
#include "controls/Twips.h"
#include "signatures/SignatureListing.h"

#include <QLabel>
#include <QListWidget>
#include <QShowEvent>

namespace trelin::auxwindows {

using controls::displayText;
using controls::pixels;
using controls::tahoma;
using controls::twipsRect;

namespace {

// The count label is one line high; with the note it takes a second line below.
constexpr int CountLabelHeightWithNote = 480;
// The line of the database in use, below the count and its note: the window grows by it.
const QRect DatabaseLinePlace = twipsRect(240, 3480, 3735, 255);
// The line ends at 3480 + 255 = 3735 twips, past the 3555 of the plain window. Grown by 255 to
// 3810, the window shows it whole with 75 to spare.
constexpr int DatabaseLineGrowth = 255;

} // namespace

// The body must ask m_database, since `database` has been moved from by then. The user's database
// is looked for here once, so the line is neither added nor removed at a later opening of the same
// window.
SignatureListWindow::SignatureListWindow(QWidget* owner, platform::FileSystem& files,
                                         signatures::DatabaseLocation database)
    : AuxiliaryWindow(owner, OwnerWhileOpen::Disabled), m_files(files),
      m_database(std::move(database)) {
    setObjectName(QStringLiteral("SignatureListWindow"));
    makeToolWindow(*this, QStringLiteral("Virus Signature"), QSize(pixels(4245), pixels(3555)),
                   QColor(0, 0, 128));

    addLayoutLabel(*this, "title", twipsRect(1080, 240, 2175, 255),
                   QStringLiteral("Daftar Signature Virus :"), tahoma(8.25, true),
                   QColor(0, 192, 0));

    m_signatureList = new QListWidget(this);
    m_signatureList->setObjectName(QStringLiteral("signatureList"));
    m_signatureList->setGeometry(twipsRect(240, 600, 3735, 2205));
    m_signatureList->setFont(tahoma(8.25, true));
    QPalette listPalette = m_signatureList->palette();
    listPalette.setColor(QPalette::Text, QColor(64, 0, 0));
    m_signatureList->setPalette(listPalette);
    // Lets the view take one item's size for all of them, which keeps a long list quick to lay
    // out.
    m_signatureList->setUniformItemSizes(true);

    m_signatureCount = addLayoutLabel(*this, "signatureCount", twipsRect(240, 3000, 1935, 255),
                                      QString(), tahoma(8.25), QColor(0, 255, 0));
    // A count too wide for the box loses its last digits, never the whole number to a hidden
    // second line.
    m_signatureCount->setWordWrap(false);

    m_closeButton = addLayoutButton(*this, "closeButton", twipsRect(2520, 3000, 1455, 375),
                                    QStringLiteral("Tutup"));
    connect(m_closeButton, &controls::PushButton::clicked, this, &QWidget::close);

    // Without a user's database there is no choice to tell of, and the window is as it was.
    if (m_database.userDatabase() != signatures::UserDatabaseState::Absent) {
        // width() and height() are those makeToolWindow has set, so the growth must come after
        // that call.
        setFixedSize(width(), height() + pixels(DatabaseLineGrowth));
        m_databaseInUse = addLayoutLabel(*this, "databaseInUse", DatabaseLinePlace, QString(),
                                         tahoma(8.25), QColor(0, 255, 0));
        m_databaseInUse->setWordWrap(false);
    }
}

// With an empty path this gives the parts that are never shortened, "Database: , versi 7" for
// version 7, which fillList measures to learn how much room the path has.
QString SignatureListWindow::databaseLine(const QString& path, std::uint64_t version) {
    return QStringLiteral("Database: ") + path + QStringLiteral(", versi ") +
           QString::number(version);
}

QString SignatureListWindow::incompleteNote() {
    return QStringLiteral("(database tidak utuh)");
}

// A spontaneous event comes from the window system, as when a minimised window is restored. The
// list is not read again then, and its selection and the focus stay as they were.
void SignatureListWindow::showEvent(QShowEvent* event) {
    AuxiliaryWindow::showEvent(event);
    if (!event->spontaneous()) {
        fillList();
        m_signatureList->setFocus(Qt::OtherFocusReason);
    }
}

void SignatureListWindow::hideEvent(QHideEvent* event) {
    AuxiliaryWindow::hideEvent(event);
    if (!event->spontaneous()) {
        m_signatureList->clear();
    }
}

void SignatureListWindow::fillList() {
    const signatures::SignatureListing listing = signatures::listSignatures(m_files, m_database);
    m_signatureList->clear();
    QStringList items;
    items.reserve(static_cast<qsizetype>(listing.names.size()));
    int number = 1;
    for (const auto& name : listing.names) {
        items.push_back(QString::number(number) + QStringLiteral(". ") + displayText(name));
        ++number;
    }
    m_signatureList->addItems(items);

    // Counted from the widget, so this must follow addItems.
    QString count =
        QStringLiteral("Jumlah Signature : ") + QString::number(m_signatureList->count());
    // Each filling starts from the one-line box, so a complete listing after an incomplete one
    // gets the lower box back. With the note the box ends at 3000 + 480 = 3480 twips, just where
    // the database line begins.
    QRect place = twipsRect(240, 3000, 1935, 255);
    if (!listing.databaseComplete) {
        count += QLatin1Char('\n') + incompleteNote();
        place.setHeight(pixels(CountLabelHeightWithNote));
    }
    m_signatureCount->setGeometry(place);
    m_signatureCount->setText(count);

    if (m_databaseInUse != nullptr) {
        // The path gives way in its middle, keeping the file's name and the version in sight.
        const QString version = databaseLine(QString(), listing.databaseVersion);
        const QString path = displayText(m_database.path());
        // What the path may take: in a label 240 pixels wide, with 100 for the unshortened parts
        // and 10 for a "W" as a margin, 130 remain.
        const int room = m_databaseInUse->width() -
                         m_databaseInUse->fontMetrics().horizontalAdvance(version) -
                         m_databaseInUse->fontMetrics().horizontalAdvance(QStringLiteral("W"));
        m_databaseInUse->setText(
            databaseLine(m_databaseInUse->fontMetrics().elidedText(path, Qt::ElideMiddle, room),
                         listing.databaseVersion));
        m_databaseInUse->setToolTip(databaseLine(path, listing.databaseVersion));
    }
}

} // namespace trelin::auxwindows
