// trelin: the desktop program. It takes --help, --version and the folders and files to scan.

#include "app/Antivirus.h"
#include "app/Notifier.h"
#include "app/ProgramArguments.h"
#include "app/RemovableDriveList.h"
#include "controls/Fonts.h"
#include "controls/UserDialogs.h"
#include "history/RecordStore.h"
#include "platform/Console.h"
#include "platform/DataFolders.h"
#include "platform/FileWatch.h"
#include "platform/ProgramGuard.h"
#include "platform/QuarantineFolder.h"
#include "platform/System.h"

#include <QApplication>

namespace {

// Sets up the program and runs its event loop. The order of the locals matters: they are destroyed
// in reverse, so the window goes first, then the notifier and dialogs it was given, and the
// application last.
int run(int argc, char** argv) {
    auto start =
        trelin::app::handleProgramArguments(trelin::platform::commandLineArguments(argc, argv));
    if (start.exitCode) {
        return *start.exitCode;
    }
    trelin::platform::enableFileChangeSignals();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trelin Antivirus"));
    trelin::controls::loadLayoutFonts();

    // The folder dialog lists the flash drives mounted as it opens.
    trelin::controls::QtDialogs dialogs(
        [] { return trelin::app::sidebarPlacesOf(trelin::app::systemRemovableDrives()); });
    // Owned here; the window is handed only the object behind the pointer.
    const auto notifier = trelin::app::desktopNotifier();
    auto& files = trelin::platform::systemFileSystem();
    // Done before the window exists, so ahead of any scan it starts.
    files.recoverInterruptedRemovals();
    // The drive lookup is passed as a function, not as a list, so the window can ask again later.
    trelin::app::Antivirus window(
        {files, trelin::platform::systemProcesses(), trelin::platform::systemClock(), dialogs,
         trelin::platform::systemShell(), *notifier,
         trelin::platform::dataFolders(files.programFolder()), trelin::platform::userDataFolder(),
         trelin::platform::quarantineFolder(), trelin::app::endProgramAtOnce,
         trelin::history::recordFolder(), trelin::app::systemRemovableDrives});
    // Moves the paths out, so start.paths is not to be read after this.
    window.scanWhenShown(std::move(start.paths));
    window.useDigestStore(trelin::platform::userCacheFolder());
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    // Argument handling runs inside the guard too, and what the guard returns is the exit code.
    return trelin::platform::runGuarded("trelin", [&] { return run(argc, argv); });
}
