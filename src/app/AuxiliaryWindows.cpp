// The main window's auxiliary windows: making each one once, showing it, and watching every
// adopted window for its close.

#include "app/AuxiliaryWindows.h"

#include "auxwindows/AboutWindow.h"
#include "auxwindows/HistoryWindow.h"
#include "auxwindows/InspectFileWindow.h"
#include "auxwindows/QuarantineWindow.h"
#include "auxwindows/RecoveryToolWindow.h"
#include "auxwindows/SignatureListWindow.h"
#include "auxwindows/UpdateReminderWindow.h"
#include "platform/Paths.h"

#include <QEvent>
#include <QWindow>

namespace trelin::app {

// Makes the program's secondary windows on demand, keeps them for reuse, and tells the main window
// when the user goes to one or comes back. Each show method passes its slot and a factory to
// showSingle, which fills an empty slot, adopts the window, calls leaving and shows it. Adoption
// installs the event filter, through which a later hide ends in closed. The services are held as
// references, so what they refer to must outlive this object.
AuxiliaryWindows::AuxiliaryWindows(QWidget& mainWindow, Services services, Listener listener)
    : m_mainWindow(mainWindow), m_services(services), m_listener(std::move(listener)) {}

// The filters must go before the members do. m_adopted is declared last and so is destroyed first;
// a window hiding during its own destruction would otherwise reach a filter that walks a list
// already gone.
AuxiliaryWindows::~AuxiliaryWindows() {
    // The windows below close as they are destroyed; the main window no longer hears of it.
    for (const auto& auxiliary : m_adopted) {
        // An adopted window may belong to someone else and be destroyed earlier; its QPointer is
        // then null.
        if (auxiliary != nullptr) {
            auxiliary->removeEventFilter(this);
        }
    }
}

// The window must not be null. Ownership stays where it was, since the list holds only guarded
// pointers.
void AuxiliaryWindows::adopt(QWidget* window) {
    m_adopted.emplace_back(window);
    window->installEventFilter(this);
}

bool AuxiliaryWindows::eventFilter(QObject* watched, QEvent* event) {
    // Closing or hiding one of the program's windows brings the user back, whatever the window
    // manager (if any) does with the focus. A minimised window (a spontaneous hide) does not.
    if (event->type() == QEvent::Hide && !event->spontaneous()) {
        for (const auto& auxiliary : m_adopted) {
            if (auxiliary == watched) {
                m_listener.closed();
                // One hide gives one report, even for a window adopted twice. Leaving the loop
                // here also means the list is not read further after the listener has run, which
                // might have adopted another window.
                break;
            }
        }
    }
    // The base class returns false, so the event still reaches the window; the filter only
    // observes.
    return QObject::eventFilter(watched, event);
}

bool AuxiliaryWindows::isOpen(const QWindow* window) const {
    // A widget with no native window yet also has a null handle, so a null argument must be turned
    // away before the comparison.
    if (window == nullptr) {
        return false;
    }
    for (const auto& auxiliary : m_adopted) {
        if (auxiliary != nullptr && auxiliary->isVisible() && auxiliary->windowHandle() == window) {
            return true;
        }
    }
    return false;
}

// The factory runs only while the slot is empty, so whatever it reads is fixed at the first
// opening; later calls raise the same window. Adopting comes before showing so that the first hide
// is already noticed, and leaving is called while the user is still in the main window.
template <class Window, class Make>
void AuxiliaryWindows::showSingle(std::unique_ptr<Window>& slot, Make make) {
    if (!slot) {
        slot = make();
        adopt(slot.get());
    }
    m_listener.leaving();
    slot->showAndRaise();
}

void AuxiliaryWindows::showTemporaryDatabase() {
    showSingle(m_inspectFileWindow, [this] {
        return std::make_unique<auxwindows::InspectFileWindow>(
            &m_mainWindow, m_services.files, m_services.session.database(), m_services.dialogs);
    });
}

// Tries the folders in order and stops at the first hit: with two folders and the script only in
// the second, the second is returned. The fallback to front() relies on the list not being empty.
std::string AuxiliaryWindows::recoveryToolFolder() const {
    for (const auto& folder : m_services.dataFolders) {
        if (m_services.files.pathInfo(platform::withTrailingSeparator(folder) +
                                      auxwindows::RecoveryScriptName)) {
            return folder;
        }
    }
    return m_services.dataFolders.front();
}

void AuxiliaryWindows::showExternalTool() {
    showSingle(m_recoveryToolWindow, [this] {
        // The folder is looked up once, as the window is made; a script that appears elsewhere
        // later does not change it.
        return std::make_unique<auxwindows::RecoveryToolWindow>(
            &m_mainWindow, m_scripts, m_services.files, recoveryToolFolder(), m_services.dialogs);
    });
}

void AuxiliaryWindows::showSignatureList() {
    showSingle(m_signatureListWindow, [this] {
        return std::make_unique<auxwindows::SignatureListWindow>(
            &m_mainWindow, m_services.files, m_services.session.databaseLocation());
    });
}

void AuxiliaryWindows::showAbout() {
    showSingle(m_aboutWindow, [this] {
        return std::make_unique<auxwindows::AboutWindow>(&m_mainWindow, m_services.shell,
                                                         m_services.dialogs);
    });
}

void AuxiliaryWindows::showQuarantine() {
    showSingle(m_quarantineWindow, [this] {
        return std::make_unique<auxwindows::QuarantineWindow>(&m_mainWindow, m_services.files,
                                                              m_services.session.quarantineFolder(),
                                                              m_services.dialogs);
    });
}

void AuxiliaryWindows::showHistory() {
    showSingle(m_historyWindow, [this] {
        return std::make_unique<auxwindows::HistoryWindow>(
            &m_mainWindow, m_services.files, m_services.session.recordFolder(), m_services.dialogs);
    });
}

void AuxiliaryWindows::showUpdateReminder() {
    showSingle(m_updateReminderWindow, [this] {
        // After an install the database is chosen again, by the rule the program started with.
        const Services& services = m_services;
        return std::make_unique<auxwindows::UpdateReminderWindow>(
            &m_mainWindow, services.shell, services.dialogs,
            signatures::DatabaseUpdater(services.files, services.dataFolders,
                                        services.userDataFolder),
            [&services] {
                services.session.useDatabase(signatures::DatabaseLocation::chosen(
                    services.files, services.dataFolders, services.userDataFolder));
            });
    });
}

} // namespace trelin::app
