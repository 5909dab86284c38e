// The controls of the temporary database window, placed as the layout gives them in twips.

#include "auxwindows/InspectFileWindow.h"
#include "controls/CaptionFrame.h"
#include "controls/Fonts.h"
#include "controls/PushButton.h"
#include "controls/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <string>

namespace trelin::auxwindows {
namespace {

using controls::pixels;
using controls::tahoma;
using controls::twipsRect;

// These three are plain RGB values private to this file. DarkBlue fills the window and is the
// Window role of its labels, frames and mark box, so their backgrounds agree.
const QColor DarkBlue(0, 0, 128);
const QColor Green(0, 255, 0);
const QColor LightGrey(192, 192, 192);

// The buttons' font: MS Sans Serif 8.25 points, sized in pixels as the layout fonts are.
QFont msSansSerif() {
    QFont font(QStringLiteral("MS Sans Serif"));
    // Where the family is not installed, the hint steers Qt's font matching to another sans serif
    // face.
    font.setStyleHint(QFont::SansSerif);
    // At 96 dots per inch, 8.25 points are 8.25 * 96 / 72 = 11 pixels.
    font.setPixelSize(11);
    return font;
}

// Changes two roles in a copy of the widget's palette and sets it back, so its other colours stay.
// setColor without a colour group writes the active, inactive and disabled groups alike, which is
// why the mark box needs its disabled colour put back afterwards.
void paintGreenOnDarkBlue(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Green);
    palette.setColor(QPalette::Window, DarkBlue);
    widget->setPalette(palette);
}

} // namespace

// Makes a one-line label, 255 twips high, at a position relative to `parent`, which owns it. The
// name is copied into a QString, so the caller's buffer need only last for the call.
QLabel* InspectFileWindow::addLabel(QWidget* parent, const char* name, int left, int top, int width,
                                    const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(twipsRect(left, top, width, 255));
    label->setFont(tahoma(8.25));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAttribute(Qt::WA_TranslucentBackground);
    paintGreenOnDarkBlue(label);
    return label;
}

// Makes a button 375 twips high as a child of the window itself, so its position counts from the
// window's corner and not from a frame's. The caller connects its click.
controls::PushButton* InspectFileWindow::addButton(const char* name, int left, int top, int width,
                                                   const QString& caption, const QString& toolTip) {
    auto* button = new controls::PushButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(twipsRect(left, top, width, 375));
    button->setFont(msSansSerif());
    button->setCaption(caption);
    button->setToolTip(toolTip);
    // The desktop's button-text colour, kept under the pointer too.
    const QColor buttonText = QApplication::palette().color(QPalette::ButtonText);
    // Both colours are set to the same value, so moving the pointer over the button does not
    // change its text.
    button->setTextColor(buttonText);
    button->setHoverTextColor(buttonText);
    return button;
}

// Creates the controls and fills the member pointers. The constructor must run it once before
// clearFields, which uses those pointers without checking them. Every control has the window or
// one of its frames as parent, so Qt deletes them with the window.
void InspectFileWindow::buildLayout() {
    setObjectName(QStringLiteral("InspectFileWindow"));
    setWindowTitle(QStringLiteral("Trelin Temporary Database"));
    // A fixed tool window: a thin caption with a close box only, not in the taskbar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The layout's 3630 twips, and below them the frame of the digests.
    setFixedSize(pixels(4905), pixels(4710));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, DarkBlue);
    setPalette(background);

    addLabel(this, "hint", 240, 360, 4455,
             QStringLiteral("Browse aplikasi yang anda curigai, Jangan buat kesalahan !"));

    m_fileName = new QLineEdit(this);
    m_fileName->setObjectName(QStringLiteral("fileName"));
    m_fileName->setGeometry(twipsRect(240, 720, 3855, 375));
    m_fileName->setFont(tahoma(8.25));
    QPalette grey = m_fileName->palette();
    // Base is the role a line edit paints behind its text; the Window role would not change the
    // box.
    grey.setColor(QPalette::Base, LightGrey);
    m_fileName->setPalette(grey);

    // The box ends at 240 + 3855 = 4095 twips and the button starts at 4080, so they overlap by 15
    // twips, one pixel at 96 dots per inch, and no gap shows between them.
    auto* browseButton = addButton("browseButton", 4080, 720, 735, QStringLiteral("Browse"),
                                   QStringLiteral("Klik disini untuk Browsing file."));

    // The labels inside count their positions from this frame, so moving the frame moves all of
    // them with it.
    auto* frame = new controls::CaptionFrame(QStringLiteral("Informasi File"), this);
    frame->setObjectName(QStringLiteral("factsFrame"));
    frame->setGeometry(twipsRect(240, 1200, 4455, 1695));
    frame->setFont(tahoma(8.25));
    paintGreenOnDarkBlue(frame);

    // Each caption with its colon at one column, whatever the widths of the font's letters.
    const auto addField = [this, frame](const char* caption, const char* value, int top,
                                        const QString& text, int valueWidth) {
        addLabel(frame, caption, 120, top, 975, text);
        // The joined string is a temporary that lives until the call returns, which is long enough
        // because addLabel copies the name.
        addLabel(frame, (std::string(caption) + "Colon").c_str(), 1095, top, 105,
                 QStringLiteral(":"));
        // The columns join without gaps: the caption runs from 120 to 1095, the colon from 1095 to
        // 1200, and the value starts at 1200. The value stays empty until showInspection writes
        // it.
        return addLabel(frame, value, 1200, top, valueWidth, QString());
    };
    m_size = addField("sizeLabel", "size", 240, QStringLiteral("Ukuran"), 3015);
    m_checksum = addField("checksumLabel", "checksum", 480, QStringLiteral("Checksum"), 975);
    m_type = addField("typeLabel", "type", 720, QStringLiteral("Type"), 1815);
    m_compiler = addField("compilerLabel", "compiler", 960, QStringLiteral("Compiler"), 2415);
    // Rows are 240 twips apart; this last one ends at 1200 + 255 = 1455, inside the frame's 1695.
    m_packer = addField("packerLabel", "packer", 1200, QStringLiteral("Packer"), 2535);

    // Below the layout's controls, in the same style: a frame of the whole file's digests.
    auto* hashFrame = new controls::CaptionFrame(QStringLiteral("Hash File"), this);
    hashFrame->setObjectName(QStringLiteral("hashFrame"));
    // The frame ends at 3480 + 1095 = 4575 twips, which leaves 135 of the window's 4710 below it.
    // A further digest row needs both heights raised.
    hashFrame->setGeometry(twipsRect(240, 3480, 4455, 1095));
    hashFrame->setFont(tahoma(8.25));
    paintGreenOnDarkBlue(hashFrame);
    const auto addHashField = [this, hashFrame](const char* caption, const char* value, int top,
                                                const QString& text) {
        addLabel(hashFrame, caption, 120, top, 975, text);
        addLabel(hashFrame, (std::string(caption) + "Colon").c_str(), 1095, top, 105,
                 QStringLiteral(":"));
        // The value ends at 1200 + 3135 = 4335, leaving the same 120 twips on the right of the
        // 4455 wide frame as the captions have on the left.
        return addLabel(hashFrame, value, 1200, top, 3135, QString());
    };
    m_md5 = addHashField("md5Label", "md5", 240, QStringLiteral("MD5"));
    m_sha256 = addHashField("sha256Label", "sha256", 480, QStringLiteral("SHA-256"));
    // The second half of the SHA-256 sits one row (240 twips) under the first, in the same column
    // and without a caption of its own. Its width must match the first half's, since both hold 32
    // digits.
    m_sha256Rest = addLabel(hashFrame, "sha256Rest", 1200, 720, 3135, QString());

    m_markAsVirus = new QCheckBox(QStringLiteral("Tandai Sebagai Virus"), this);
    m_markAsVirus->setObjectName(QStringLiteral("markAsVirus"));
    m_markAsVirus->setGeometry(twipsRect(240, 3000, 1935, 255));
    m_markAsVirus->setFont(tahoma(8.25));
    m_markAsVirus->setToolTip(QStringLiteral("Klik checkbox ini untuk menandai virus."));
    // This has to come before the disabled colour is set below, because it writes green into the
    // disabled group too.
    paintGreenOnDarkBlue(m_markAsVirus);
    // Disabled, its caption turns grey as the desktop's disabled texts do.
    QPalette checkPalette = m_markAsVirus->palette();
    // The colour is taken from the application's palette, as the box's own disabled colour has
    // just been overwritten.
    checkPalette.setColor(QPalette::Disabled, QPalette::WindowText,
                          QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    m_markAsVirus->setPalette(checkPalette);

    // Its right edge, 3240 + 1455 = 4695, lines up with the frames' edge at 240 + 4455.
    auto* closeButton = addButton("closeButton", 3240, 3000, 1455, QStringLiteral("Tutup"),
                                  QStringLiteral("Jika sudah selesai klik tutup."));

    connect(browseButton, &controls::PushButton::clicked, this, [this] { browsePressed(); });
    // Closing hides the window, and hideEvent then sets the mark and clears the fields, so this
    // button needs no marking code of its own.
    connect(closeButton, &controls::PushButton::clicked, this, [this] { close(); });
}

} // namespace trelin::auxwindows
