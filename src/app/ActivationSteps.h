// What the main window checks each time the user comes to it (the activation steps) and when
// the user leaves the program (the exit steps), and the program's end.
#pragma once

#include "controls/UserDialogs.h"
#include "platform/Clock.h"
#include "session/ScanSession.h"
#include "view/AntivirusView.h"

#include <functional>

class QWidget;

namespace trelin::app {

// Ends the process at once, as the exit steps want: no window closes, no scan goes on.
[[noreturn]] void endProgramAtOnce();
inline constexpr const char* StartStatus = "Trelin Antivirus 2011";

// The steps over the main window: its messages are owned by it and its status is written
// through its view.
class ActivationSteps {
public:
    struct Services {
        platform::Clock& clock;
        controls::UserDialogs& dialogs;
        // Ends the program at once: nothing else runs after it, a scan in progress included.
        const std::function<void()>& endProgram;
    };

    ActivationSteps(QWidget& window, view::AntivirusView& view, session::ScanSession& session,
                    Services services);

    // The checks run at the first show and at every return from another window of the
    // program: the outdated-release notice, the database check (which ends the program
    // without a readable database), the start status and a fresh process table. False when the
    // program was to end.
    bool run();

    // The exit steps of Keluar and the close request; false when the user chose to stay.
    bool runExitSteps();

private:
    // Whether the database serves a scan; a damaged one does, after a message that says what is
    // wrong with it.
    bool databaseIsUsable();
    // Warns of the first hash list left out, when one was.
    void warnOfHashList();

    QWidget& m_window;
    view::AntivirusView& m_view;
    session::ScanSession& m_session;
    Services m_services;
};

} // namespace trelin::app
