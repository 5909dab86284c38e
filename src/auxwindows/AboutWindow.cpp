#include "auxwindows/AboutWindow.h"

#include "auxwindows/AboutCredits.h"
#include "auxwindows/ToolWindowLook.h"
#include "controls/Fonts.h"
#include "controls/PushButton.h"
#include "controls/Twips.h"
#include "view/WebAddresses.h"

#include <QShowEvent>
#include <QTextEdit>
#include <QTimer>

namespace trelin::auxwindows {

using controls::pixels;
using controls::twipsRect;

namespace {

// Twips to pixels rounding down, so tops above the viewport move as evenly as those below it.
int pixelsDown(int twips) {
    const int whole = twips / controls::TwipsPerPixel;
    return twips % controls::TwipsPerPixel < 0 ? whole - 1 : whole;
}

} // namespace

AboutWindow::AboutWindow(QWidget* owner, platform::Shell& shell)
    : AuxiliaryWindow(owner, OwnerWhileOpen::Disabled), m_shell(shell) {
    setObjectName(QStringLiteral("AboutWindow"));
    makeToolWindow(*this, QStringLiteral("Tentang Trelin"), QSize(pixels(4740), pixels(3165)),
                   QColor(0, 0, 128));

    // The viewport takes the focus first, as the picture box of the layout does.
    m_Picture1 = new QWidget(this);
    m_Picture1->setObjectName(QStringLiteral("Picture1"));
    m_Picture1->setGeometry(twipsRect(240, 240, 4215, 2175));
    m_Picture1->setAutoFillBackground(true);
    m_Picture1->setFocusPolicy(Qt::StrongFocus);
    QPalette white = m_Picture1->palette();
    white.setColor(QPalette::Window, QColor(255, 255, 255));
    m_Picture1->setPalette(white);

    m_Text1 = new QTextEdit(m_Picture1);
    m_Text1->setObjectName(QStringLiteral("Text1"));
    m_Text1->setFrameShape(QFrame::NoFrame);
    m_Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_Text1->setAcceptRichText(false);
    m_Text1->setLineWrapMode(QTextEdit::WidgetWidth);
    // Tab leaves the credits for the next control, as it leaves any text box of the layouts.
    m_Text1->setTabChangesFocus(true);
    m_Text1->setFont(controls::tahoma(9, true));
    QPalette red = m_Text1->palette();
    red.setColor(QPalette::Base, QColor(255, 255, 255));
    red.setColor(QPalette::Text, QColor(255, 0, 0));
    m_Text1->setPalette(red);
    m_Text1->document()->setDocumentMargin(2);
    QTextOption centred = m_Text1->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    m_Text1->document()->setDefaultTextOption(centred);
    // The credits keep the Windows line breaks; the text box shows each as one break.
    m_Text1->setPlainText(aboutCredits().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_Text1->resize(pixels(4215), pixels(6500));
    setText1Top(1320);

    auto* cmdVisitMe = addLayoutButton(*this, "cmdVisitMe", twipsRect(1680, 2640, 1335, 375),
                                       QStringLiteral("Visit"));
    auto* cmd_tutup = addLayoutButton(*this, "cmd_tutup", twipsRect(3120, 2640, 1335, 375),
                                      QStringLiteral("Tutup"));

    m_Timer1 = new QTimer(this);
    m_Timer1->setObjectName(QStringLiteral("Timer1"));

    connect(m_Timer1, &QTimer::timeout, this, &AboutWindow::Timer1Tick);
    connect(cmdVisitMe, &controls::PushButton::clicked, this,
            [this] { m_shell.openAddress(view::DownloadPageAddress); });
    connect(cmd_tutup, &controls::PushButton::clicked, this, &QWidget::close);
}

void AboutWindow::Timer1Tick() {
    setText1Top(nextCreditsTop(m_Text1Top));
}

void AboutWindow::setText1Top(int twips) {
    m_Text1Top = twips;
    m_Text1->move(0, pixelsDown(twips));
}

void AboutWindow::showEvent(QShowEvent* event) {
    AuxiliaryWindow::showEvent(event);
    if (!event->spontaneous()) {
        if (owner() != nullptr) {
            setWindowIcon(owner()->windowIcon());
        }
        setText1Top(CreditsFirstTop);
        m_Timer1->start(CreditsTickMs);
        m_Picture1->setFocus(Qt::OtherFocusReason);
    }
}

void AboutWindow::hideEvent(QHideEvent* event) {
    AuxiliaryWindow::hideEvent(event);
    if (!event->spontaneous()) {
        m_Timer1->stop();
    }
}

} // namespace trelin::auxwindows
