// The controls of the main window, placed as the layout gives them in twips.

#include "app/Antivirus.h"
#include "controls/Artwork.h"
#include "controls/Fonts.h"
#include "controls/LayoutLine.h"
#include "controls/PushButton.h"
#include "controls/Twips.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

namespace trelin::app {
namespace {

using controls::arial;
using controls::bannerPicture;
using controls::LayoutLine;
using controls::pixels;
using controls::pointingHandCursor;
using controls::programIcon;
using controls::tahoma;
using controls::twipsRect;

// Builds the main window's child widgets at fixed positions, registers those the view addresses,
// and connects timers, menu and buttons to the window's handlers. buildLayout does the work
// through addLabel and addButton, while placeCentred only moves the finished window. The widgets
// are children of the window, so Qt destroys them with it. The engine reaches a label or button
// through its slot in m_widgets, so buildLayout has to run before the view is used. A press
// travels the other way, from a signal through a small lambda or member pointer to the window's
// own methods.
const QColor LabelGreen(0, 255, 0);

// Image1: the banner stretched to the control, with a single-line border.
class BannerImage final : public QWidget {
public:
    // The picture is fetched once here and kept, so a repaint only has to scale it.
    explicit BannerImage(QWidget* parent) : QWidget(parent), m_banner(bannerPicture()) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), m_banner);
        painter.setPen(QColor(0, 0, 0));
        // A one-pixel outline falls one pixel beyond the right and bottom of the rectangle it is
        // given. Without the -1 those two sides would be clipped: for a widget 100 pixels wide the
        // rectangle becomes 99 wide, and its right side lands on column 99, the last visible one.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QPixmap m_banner;
};

} // namespace

// Makes one label as a child of the window and returns it, so the caller can either register it in
// m_widgets or let it go as fixed text. Position, font and alignment come from the caller; the
// text colour is the same for all.
QLabel* Antivirus::addLabel(const char* name, const QRect& place, const QString& text,
                            const QFont& font, Qt::Alignment alignment) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setFont(font);
    label->setAlignment(alignment);
    // The status names files, and a name may look like markup.
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // The palette is copied, changed and set again because palette() gives read-only access. Only
    // the text colour differs from what the label had before.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, LabelGreen);
    label->setPalette(palette);
    return label;
}

// Makes one button of the right-hand column. Left edge, width and height are the same for each, so
// the caller chooses only the top; tops 480 twips apart with a height of 375 leave a gap of 105.
controls::PushButton* Antivirus::addButton(const char* name, int top, const QString& caption,
                                           const QString& toolTip) {
    auto* button = new controls::PushButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(twipsRect(9480, top, 1335, 375));
    button->setFont(tahoma(9, true));
    button->setCaption(caption);
    button->setToolTip(toolTip);
    button->setTextColor(QColor(0, 0, 0));
    button->setHoverTextColor(QColor(192, 0, 0));
    return button;
}

// Creates the controls and connects their signals. A second call would create a second set of
// widgets over the first, so it belongs to construction, once the members it uses, such as
// m_return, exist.
void Antivirus::buildLayout() {
    using view::Control;
    setObjectName(QStringLiteral("Antivirus"));
    setWindowTitle(QStringLiteral("Trelin Antivirus"));
    // Changing the flags hides a window that is already on screen, so this has to come before the
    // first show. Without a frame there is no title bar to close the window with, hence the Keluar
    // button.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The layout uses absolute positions and nothing moves on a resize, so the size is fixed. The
    // controls fit inside it: the button column ends at 9480 + 1335 = 10815 of 10950 twips, and
    // the lowest button at 5160 + 375 = 5535 of 5715.
    setFixedSize(pixels(10950), pixels(5715));
    setWindowIcon(programIcon());
    setCursor(pointingHandCursor());
    setAutoFillBackground(true);
    QPalette navy = palette();
    navy.setColor(QPalette::Window, QColor(0, 0, 128));
    setPalette(navy);

    auto* image = new BannerImage(this);
    image->setObjectName(QStringLiteral("banner"));
    image->setGeometry(twipsRect(0, 0, 10935, 1605));
    // Made after the banner, so it is stacked above it; siblings are painted in the order they
    // were created. Its 4 pixels are centred on 1560 twips, just inside the banner's lower edge at
    // 1605.
    auto* line = new LayoutLine(this, QColor(0, 128, 0));
    line->setObjectName(QStringLiteral("bannerLine"));
    line->setGeometry(0, pixels(1560) - 2, pixels(9960), 4);

    const QFont small = tahoma(8.25);
    const QFont colon = arial(9);
    const auto right = Qt::AlignRight | Qt::AlignTop;
    addLabel("examinedLabel", twipsRect(360, 1800, 1095, 255), QStringLiteral("File Diperiksa "),
             small);
    addLabel("examinedColon", twipsRect(1680, 1800, 135, 255), QStringLiteral(":"), colon);
    // Only labels whose text changes get a slot in m_widgets; the titles and colons around them
    // stay as written here. The index must come from CaptionStore::indexOf, so that the widget and
    // its caption share one position.
    m_widgets[view::CaptionStore::indexOf(Control::ExaminedCount)] = addLabel(
        "examinedCount", twipsRect(1920, 1800, 855, 255), QStringLiteral("0"), small, right);
    m_widgets[view::CaptionStore::indexOf(Control::Status)] =
        addLabel("status", twipsRect(3360, 1800, 6135, 255), QString(), small);
    addLabel("totalLabel", twipsRect(360, 2040, 975, 255), QStringLiteral("Total File  "), small);
    addLabel("totalColon", twipsRect(1680, 2040, 135, 255), QStringLiteral(":"), colon);
    m_widgets[view::CaptionStore::indexOf(Control::TotalCount)] =
        addLabel("totalCount", twipsRect(1920, 2040, 855, 255), QStringLiteral("0"), small, right);
    m_widgets[view::CaptionStore::indexOf(Control::PercentComplete)] =
        addLabel("percentComplete", twipsRect(7080, 2040, 2535, 255),
                 QStringLiteral("0 % Complete..."), small, right);
    addLabel("foundLabel", twipsRect(360, 2280, 1215, 255), QStringLiteral("Virus Ditemukan "),
             small);
    addLabel("foundColon", twipsRect(1680, 2280, 135, 255), QStringLiteral(":"), colon);
    m_widgets[view::CaptionStore::indexOf(Control::FoundCount)] =
        addLabel("foundCount", twipsRect(1920, 2280, 855, 255), QStringLiteral("0"), small, right);
    m_widgets[view::CaptionStore::indexOf(Control::ElapsedTime)] =
        addLabel("elapsedTime", twipsRect(360, 5340, 1815, 255),
                 QStringLiteral("Elapsed : 00:00:00"), tahoma(9, true));

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setGeometry(twipsRect(2880, 2400, 6975, 255));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    // The bar draws no number of its own, as the percentage has its own label above it.
    m_progressBar->setTextVisible(false);

    m_resultList = new QTreeWidget(this);
    m_resultList->setObjectName(QStringLiteral("resultList"));
    m_resultList->setGeometry(twipsRect(120, 2760, 9135, 2295));
    m_resultList->setFont(arial(8.25));
    m_resultList->setRootIsDecorated(false);
    // Lets the tree take the height of one row for all of them instead of measuring each, which
    // matters with a long list. It holds only while the rows really are equally high.
    m_resultList->setUniformRowHeights(true);
    m_resultList->setSelectionMode(QAbstractItemView::SingleSelection);
    // A long path keeps its file name in sight; the row's tooltip has it whole.
    m_resultList->setTextElideMode(Qt::ElideMiddle);
    m_resultList->setHeaderLabels({QStringLiteral("Nama Virus "), QStringLiteral("Lokasi :"),
                                   QStringLiteral("Ukuran (byte)"), QStringLiteral("Keterangan")});
    // Columns count from 0, so 2 is the size column, whose heading is set to the right.
    m_resultList->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    // One width for each of the four headings, in twips. They add up to 1800 + 3700 + 1650 + 1650
    // = 8800 of the list's 9135, which leaves 335 for the frame and a scroll bar. A new column
    // needs a heading, a width and a higher loop bound.
    const int widths[] = {1800, 3700, 1650, 1650};
    for (int column = 0; column < 4; ++column) {
        m_resultList->setColumnWidth(column, pixels(widths[column]));
    }

    m_scanButton = addButton("scanButton", 2760, QStringLiteral("Scan"),
                             QStringLiteral("Klik disini untuk memeriksa file."));
    auto* deleteButton =
        addButton("deleteButton", 3240, QStringLiteral("Hapus"),
                  QStringLiteral("Klik disini untuk menghapus virus yang terdeteksi."));
    auto* quarantineButton =
        addButton("quarantineButton", 3720, QStringLiteral("Karantina"),
                  QStringLiteral("Klik disini untuk memindahkan virus ke karantina."));
    m_menuButton = addButton("menuButton", 4200, QStringLiteral("Menu"),
                             QStringLiteral("Klik disini untuk menjalankan  menu tambahan."));
    m_exitButton = addButton("exitButton", 4680, QStringLiteral("Keluar"),
                             QStringLiteral("Klik disini untuk Keluar."));
    m_updateButton = addButton("updateButton", 5160, QStringLiteral("Update"),
                               QStringLiteral("Update Antivirus disini"));
    // Replaces the red that addButton sets, so this button's text stays black under the pointer.
    m_updateButton->setHoverTextColor(QColor(0, 0, 0));
    m_widgets[view::CaptionStore::indexOf(Control::ScanButton)] = m_scanButton;
    m_widgets[view::CaptionStore::indexOf(Control::DeleteButton)] = deleteButton;
    m_widgets[view::CaptionStore::indexOf(Control::QuarantineButton)] = quarantineButton;
    m_widgets[view::CaptionStore::indexOf(Control::MenuButton)] = m_menuButton;
    // The pointer is handed over as it is now, so the Scan button must already have been made.
    m_return.setFallbackControl(m_scanButton);

    // Both timers get only their interval here and stay stopped until something starts them.
    m_elapsedClockTimer = new QTimer(this);
    m_elapsedClockTimer->setObjectName(QStringLiteral("elapsedClockTimer"));
    m_elapsedClockTimer->setInterval(view::ElapsedClockIntervalMs);
    m_bannerTimer = new QTimer(this);
    m_bannerTimer->setObjectName(QStringLiteral("bannerTimer"));
    m_bannerTimer->setInterval(view::BannerIntervalMs);

    // An elapsed timer has no meaningful reading before it is started, so it starts running here.
    m_sinceShown.start();

    m_menu = new QMenu(QStringLiteral("mnu"), this);
    m_menu->setObjectName(QStringLiteral("menu"));
    // Each row gives a menu entry its object name, its text and the method it calls, in the order
    // shown. The texts are read as Latin-1. Adding an entry takes only a new row, provided its
    // method has no parameters and returns nothing.
    const struct {
        const char* name;
        const char* text;
        void (Antivirus::*show)();
    } entries[] = {
        {"inspectFileEntry", "Temp Database", &Antivirus::showTemporaryDatabase},
        {"externalToolEntry", "External Tool", &Antivirus::showExternalTool},
        {"signatureListEntry", "View Signature", &Antivirus::showSignatureList},
        {"aboutEntry", "About", &Antivirus::showAbout},
        {"quarantineEntry", "Karantina", &Antivirus::showQuarantine},
        {"historyEntry", "Riwayat", &Antivirus::showHistory},
        {"removableDrivesEntry", "Pindai Flashdisk", &Antivirus::scanRemovableDrives},
    };
    for (const auto& entry : entries) {
        QAction* action = m_menu->addAction(QString::fromLatin1(entry.text));
        action->setObjectName(QString::fromLatin1(entry.name));
        // The connection keeps its own copy of the member pointer, so the local table may go when
        // this method returns. The signal's checked argument is dropped because the methods take
        // none.
        connect(action, &QAction::triggered, this, entry.show);
    }
    connect(m_updateButton, &controls::PushButton::clicked, this, &Antivirus::showUpdateReminder);

    connect(m_scanButton, &controls::PushButton::clicked, this, [this] {
        m_sinceEvents.invalidate(); // a scan's first yield always takes the pending events
        scanPressed();
        showCaptions(); // the outcome, written as the scan ended
    });
    connect(deleteButton, &controls::PushButton::clicked, this,
            [this] { actPressed(response::Action::Delete); });
    connect(quarantineButton, &controls::PushButton::clicked, this,
            [this] { actPressed(response::Action::Quarantine); });
    // popup returns at once, whereas exec would hold this handler in a nested event loop until the
    // menu closed.
    connect(m_menuButton, &controls::PushButton::clicked, this,
            [this] { m_menu->popup(QCursor::pos()); });
    // The answer of exitSteps is not needed here: when the user chooses to stay, the window simply
    // remains.
    connect(m_exitButton, &controls::PushButton::clicked, this, [this] { exitSteps(); });
    connect(m_elapsedClockTimer, &QTimer::timeout, this, [this] { m_session.elapsedClockTick(); });
    connect(m_bannerTimer, &QTimer::timeout, this, [this] { m_session.bannerTick(); });
}

// Centres the window in the screen area left free by panels. It needs the final size, so it comes
// after setFixedSize.
void Antivirus::placeCentred() {
    // Without a window manager a new window would sit at 0,0: centre it ourselves.
    const QScreen* screen =
        this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // rect() starts at 0,0, so its centre is half the window's size, while the area's centre
    // includes the screen's own offset. With an area of 1920 x 1040 at 0,0 and a window of 730 x
    // 381, 959,519 minus 364,190 puts the corner at 595,329.
    move(area.center() - rect().center());
}

} // namespace trelin::app
