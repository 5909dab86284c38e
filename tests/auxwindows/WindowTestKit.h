#pragma once

#include "auxwindows/AuxiliaryWindow.h"
#include "auxwindows/ScriptRunner.h"
#include "support/QStringPrinting.h"
#include "support/RecordingShell.h"

#include <QRect>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// What the tests of the signature list, update reminder, external tool and About windows share.
namespace trelin::auxwindows::testing {

// The desktop the windows are handed: it opens nothing.
using trelin::testing::RecordingShell;

// A runner that starts nothing: it records every script it is handed, and keeps what it was
// told to call at the script's end.
class RecordingScripts final : public ScriptRunner {
public:
    bool run(const std::string& path, Ended ended) override {
        scripts.push_back(path);
        endings.push_back(std::move(ended));
        return succeeds;
    }

    std::vector<std::string> scripts;
    std::vector<Ended> endings;
    bool succeeds = true;
};

// The window standing for the main window: shown, with the program's icon.
class OwnerWindow final : public QWidget {
public:
    OwnerWindow();
};

// Opens the window as the main window does and waits until it is the active window.
void openWindow(AuxiliaryWindow& window);

// The ways the user closes a window: its Tutup button (or "Tidak"), or the caption bar's close
// box, which makes the window system ask the window to close.
enum class CloseWay { Button, CloseBox };
const char* nameOf(CloseWay way);
void PrintTo(CloseWay way, std::ostream* out);
void closeBy(QWidget& window, CloseWay way, const char* buttonName);

// A left click at the widget's centre.
void click(QWidget& widget);

// The child of that object name and type; a failure of the test when there is none.
template <typename Widget> Widget& child(QWidget& window, const char* name) {
    auto* widget = window.findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        ADD_FAILURE() << "no control named " << name;
        throw std::runtime_error(name);
    }
    return *widget;
}

// A control of a layout: its name and its place in twips.
struct LayoutPlace {
    const char* name;
    QRect twips;
};
// Checks every control of the table is where the layout puts it (at 15 twips to a pixel).
void expectPlaces(QWidget& window, std::initializer_list<LayoutPlace> places);

} // namespace trelin::auxwindows::testing
