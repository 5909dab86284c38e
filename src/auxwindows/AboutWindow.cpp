/*
 * Shows the credits as a tall text box sliding upward behind a smaller white viewport. The
 * constructor builds the widgets, but the motion belongs to the show and hide events: showing puts
 * the text at its starting top and starts the timer, hiding stops it. Each timeout goes through
 * scrollTick, which takes the next top from nextCreditsTop and hands it to setText1Top, where the
 * twips value and the widget's pixel position change together. The shell and the dialogs are held
 * by reference and must outlive the window.
 */
#include "auxwindows/AboutWindow.h"

#include "auxwindows/AboutCredits.h"
#include "auxwindows/AddressOpening.h"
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
    // Integer division rounds toward zero, which would round tops above the viewport up instead of
    // down. A negative remainder marks such a top, so -1 twip gives pixel -1 rather than 0, while
    // an exact multiple stays as it is.
    const int whole = twips / controls::TwipsPerPixel;
    return twips % controls::TwipsPerPixel < 0 ? whole - 1 : whole;
}

} // namespace

AboutWindow::AboutWindow(QWidget* owner, platform::Shell& shell, controls::UserDialogs& dialogs)
    : AuxiliaryWindow(owner, OwnerWhileOpen::Disabled), m_shell(shell), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("AboutWindow"));
    makeToolWindow(*this, QStringLiteral("Tentang Trelin"), QSize(pixels(4740), pixels(3165)),
                   QColor(0, 0, 128));

    // The viewport takes the focus first, as the picture box of the layout does.
    m_creditsArea = new QWidget(this);
    m_creditsArea->setObjectName(QStringLiteral("creditsArea"));
    m_creditsArea->setGeometry(twipsRect(240, 240, 4215, 2175));
    m_creditsArea->setAutoFillBackground(true);
    m_creditsArea->setFocusPolicy(Qt::StrongFocus);
    QPalette white = m_creditsArea->palette();
    white.setColor(QPalette::Window, QColor(255, 255, 255));
    m_creditsArea->setPalette(white);

    m_credits = new QTextEdit(m_creditsArea);
    m_credits->setObjectName(QStringLiteral("credits"));
    m_credits->setFrameShape(QFrame::NoFrame);
    m_credits->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_credits->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_credits->setAcceptRichText(false);
    m_credits->setLineWrapMode(QTextEdit::WidgetWidth);
    // Tab leaves the credits for the next control, as it leaves any text box of the layouts.
    m_credits->setTabChangesFocus(true);
    m_credits->setFont(controls::tahoma(9, true));
    QPalette red = m_credits->palette();
    red.setColor(QPalette::Base, QColor(255, 255, 255));
    red.setColor(QPalette::Text, QColor(255, 0, 0));
    m_credits->setPalette(red);
    m_credits->document()->setDocumentMargin(2);
    QTextOption centred = m_credits->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    m_credits->document()->setDefaultTextOption(centred);
    // The credits keep the Windows line breaks; the text box shows each as one break.
    m_credits->setPlainText(aboutCredits().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // As a child of the viewport the text box is clipped to it, so of its 6500 twips at most 2175
    // show at a time.
    m_credits->resize(pixels(4215), pixels(6500));
    setText1Top(1320);

    auto* visitButton = addLayoutButton(*this, "visitButton", twipsRect(1680, 2640, 1335, 375),
                                        QStringLiteral("Visit"));
    auto* closeButton = addLayoutButton(*this, "closeButton", twipsRect(3120, 2640, 1335, 375),
                                        QStringLiteral("Tutup"));

    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setObjectName(QStringLiteral("scrollTimer"));

    connect(m_scrollTimer, &QTimer::timeout, this, &AboutWindow::scrollTick);
    connect(visitButton, &controls::PushButton::clicked, this,
            [this] { openAddressOrSay(m_shell, m_dialogs, this, view::DownloadPageAddress); });
    connect(closeButton, &controls::PushButton::clicked, this, &QWidget::close);
}

void AboutWindow::scrollTick() {
    // From 2000, 390 ticks of 20 twips reach -5800, about 19.5 seconds at 50 ms each; the next
    // tick would give -5820 and so returns 2090.
    setText1Top(nextCreditsTop(m_creditsTop));
}

void AboutWindow::setText1Top(int twips) {
    // The position is counted in twips, so rounding to pixels does not add up from tick to tick.
    m_creditsTop = twips;
    m_credits->move(0, pixelsDown(twips));
}

void AboutWindow::showEvent(QShowEvent* event) {
    AuxiliaryWindow::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored; the credits then carry on instead of starting over.
    if (!event->spontaneous()) {
        if (owner() != nullptr) {
            setWindowIcon(owner()->windowIcon());
        }
        setText1Top(CreditsFirstTop);
        m_scrollTimer->start(CreditsTickMs);
        m_creditsArea->setFocus(Qt::OtherFocusReason);
    }
}

void AboutWindow::hideEvent(QHideEvent* event) {
    AuxiliaryWindow::hideEvent(event);
    if (!event->spontaneous()) {
        m_scrollTimer->stop();
    }
}

} // namespace trelin::auxwindows
