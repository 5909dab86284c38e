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

const QColor LabelGreen(0, 255, 0);

// Image1: the banner stretched to the control, with a single-line border.
class BannerImage final : public QWidget {
public:
    explicit BannerImage(QWidget* parent) : QWidget(parent), m_banner(bannerPicture()) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), m_banner);
        painter.setPen(QColor(0, 0, 0));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QPixmap m_banner;
};

} // namespace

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
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, LabelGreen);
    label->setPalette(palette);
    return label;
}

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

void Antivirus::buildLayout() {
    using view::Control;
    setObjectName(QStringLiteral("Antivirus"));
    setWindowTitle(QStringLiteral("Trelin Antivirus"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setFixedSize(pixels(10950), pixels(5715));
    setWindowIcon(programIcon());
    setCursor(pointingHandCursor());
    setAutoFillBackground(true);
    QPalette navy = palette();
    navy.setColor(QPalette::Window, QColor(0, 0, 128));
    setPalette(navy);

    auto* image = new BannerImage(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(twipsRect(0, 0, 10935, 1605));
    auto* line = new LayoutLine(this, QColor(0, 128, 0));
    line->setObjectName(QStringLiteral("Line1"));
    line->setGeometry(0, pixels(1560) - 2, pixels(9960), 4);

    const QFont small = tahoma(8.25);
    const QFont colon = arial(9);
    const auto right = Qt::AlignRight | Qt::AlignTop;
    addLabel("jumlah_file", twipsRect(360, 1800, 1095, 255), QStringLiteral("File Diperiksa "),
             small);
    addLabel("Label2", twipsRect(1680, 1800, 135, 255), QStringLiteral(":"), colon);
    m_widgets[view::CaptionStore::indexOf(Control::ExaminedCount)] = addLabel(
        "lblFileDiperiksa", twipsRect(1920, 1800, 855, 255), QStringLiteral("0"), small, right);
    m_widgets[view::CaptionStore::indexOf(Control::Status)] =
        addLabel("status", twipsRect(3360, 1800, 6135, 255), QString(), small);
    addLabel("persen", twipsRect(360, 2040, 975, 255), QStringLiteral("Total File  "), small);
    addLabel("Label4", twipsRect(1680, 2040, 135, 255), QStringLiteral(":"), colon);
    m_widgets[view::CaptionStore::indexOf(Control::TotalCount)] = addLabel(
        "lblTotalFile", twipsRect(1920, 2040, 855, 255), QStringLiteral("0"), small, right);
    m_widgets[view::CaptionStore::indexOf(Control::PercentComplete)] =
        addLabel("lblPercentComplete", twipsRect(7080, 2040, 2535, 255),
                 QStringLiteral("0 % Complete..."), small, right);
    addLabel("Virus_Ditemukan", twipsRect(360, 2280, 1215, 255), QStringLiteral("Virus Ditemukan "),
             small);
    addLabel("Label3", twipsRect(1680, 2280, 135, 255), QStringLiteral(":"), colon);
    m_widgets[view::CaptionStore::indexOf(Control::FoundCount)] = addLabel(
        "lblJumlahVirus", twipsRect(1920, 2280, 855, 255), QStringLiteral("0"), small, right);
    m_widgets[view::CaptionStore::indexOf(Control::ElapsedTime)] =
        addLabel("Label1", twipsRect(360, 5340, 1815, 255), QStringLiteral("Elapsed : 00:00:00"),
                 tahoma(9, true));

    m_ProgressBar1 = new QProgressBar(this);
    m_ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_ProgressBar1->setGeometry(twipsRect(2880, 2400, 6975, 255));
    m_ProgressBar1->setRange(0, 100);
    m_ProgressBar1->setValue(0);
    m_ProgressBar1->setTextVisible(false);

    m_ListView1 = new QTreeWidget(this);
    m_ListView1->setObjectName(QStringLiteral("ListView1"));
    m_ListView1->setGeometry(twipsRect(120, 2760, 9135, 2295));
    m_ListView1->setFont(arial(8.25));
    m_ListView1->setRootIsDecorated(false);
    m_ListView1->setUniformRowHeights(true);
    m_ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // A long path keeps its file name in sight; the row's tooltip has it whole.
    m_ListView1->setTextElideMode(Qt::ElideMiddle);
    m_ListView1->setHeaderLabels({QStringLiteral("Nama Virus "), QStringLiteral("Lokasi :"),
                                  QStringLiteral("Ukuran (byte)"), QStringLiteral("Keterangan")});
    m_ListView1->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    const int widths[] = {1800, 3700, 1650, 1650};
    for (int column = 0; column < 4; ++column) {
        m_ListView1->setColumnWidth(column, pixels(widths[column]));
    }

    m_cmdScan = addButton("cmdScan", 2760, QStringLiteral("Scan"),
                          QStringLiteral("Klik disini untuk memeriksa file."));
    auto* cmdHapus =
        addButton("cmdHapus", 3240, QStringLiteral("Hapus"),
                  QStringLiteral("Klik disini untuk menghapus virus yang terdeteksi."));
    auto* cmdKarantina =
        addButton("cmdKarantina", 3720, QStringLiteral("Karantina"),
                  QStringLiteral("Klik disini untuk memindahkan virus ke karantina."));
    m_cmdMenu = addButton("cmdMenu", 4200, QStringLiteral("Menu"),
                          QStringLiteral("Klik disini untuk menjalankan  menu tambahan."));
    m_cmdKeluar = addButton("cmdKeluar", 4680, QStringLiteral("Keluar"),
                            QStringLiteral("Klik disini untuk Keluar."));
    m_cmdUpdate = addButton("cmdUpdate", 5160, QStringLiteral("Update"),
                            QStringLiteral("Update Antivirus disini"));
    m_cmdUpdate->setHoverTextColor(QColor(0, 0, 0));
    m_widgets[view::CaptionStore::indexOf(Control::ScanButton)] = m_cmdScan;
    m_widgets[view::CaptionStore::indexOf(Control::DeleteButton)] = cmdHapus;
    m_widgets[view::CaptionStore::indexOf(Control::QuarantineButton)] = cmdKarantina;
    m_widgets[view::CaptionStore::indexOf(Control::MenuButton)] = m_cmdMenu;

    m_Timer1 = new QTimer(this);
    m_Timer1->setObjectName(QStringLiteral("Timer1"));
    m_Timer1->setInterval(view::ElapsedClockIntervalMs);
    m_Timer2 = new QTimer(this);
    m_Timer2->setObjectName(QStringLiteral("Timer2"));
    m_Timer2->setInterval(view::BannerIntervalMs);

    m_sinceShown.start();

    m_mnu = new QMenu(QStringLiteral("mnu"), this);
    m_mnu->setObjectName(QStringLiteral("mnu"));
    const struct {
        const char* name;
        const char* text;
        void (Antivirus::*show)();
    } entries[] = {
        {"mnuTemp", "Temp Database", &Antivirus::showTemporaryDatabase},
        {"mnuTool", "External Tool", &Antivirus::showExternalTool},
        {"mnuViewSigna", "View Signature", &Antivirus::showSignatureList},
        {"mnuAbout", "About", &Antivirus::showAbout},
        {"mnuKarantina", "Karantina", &Antivirus::showQuarantine},
    };
    for (const auto& entry : entries) {
        QAction* action = m_mnu->addAction(QString::fromLatin1(entry.text));
        action->setObjectName(QString::fromLatin1(entry.name));
        connect(action, &QAction::triggered, this, entry.show);
    }
    connect(m_cmdUpdate, &controls::PushButton::clicked, this, &Antivirus::showUpdateReminder);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &Antivirus::onFocusWindowChanged);

    connect(m_cmdScan, &controls::PushButton::clicked, this, [this] {
        m_sinceEvents.invalidate(); // a scan's first yield always takes the pending events
        scanPressed();
        showCaptions(); // the outcome, written as the scan ended
    });
    connect(cmdHapus, &controls::PushButton::clicked, this,
            [this] { m_session.act(response::Action::Delete); });
    connect(cmdKarantina, &controls::PushButton::clicked, this,
            [this] { m_session.act(response::Action::Quarantine); });
    connect(m_cmdMenu, &controls::PushButton::clicked, this,
            [this] { m_mnu->popup(QCursor::pos()); });
    connect(m_cmdKeluar, &controls::PushButton::clicked, this, [this] { exitSteps(); });
    connect(m_Timer1, &QTimer::timeout, this, [this] { m_session.timer1Tick(); });
    connect(m_Timer2, &QTimer::timeout, this, [this] { m_session.timer2Tick(); });
}

void Antivirus::placeCentred() {
    // Without a window manager a new window would sit at 0,0: centre it ourselves.
    const QScreen* screen =
        this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
}

} // namespace trelin::app
