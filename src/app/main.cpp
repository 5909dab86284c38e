// trelin: the desktop program. It takes no arguments but --help and --version.

#include "app/Antivirus.h"
#include "app/ProgramArguments.h"
#include "controls/Fonts.h"
#include "controls/UserDialogs.h"
#include "platform/Console.h"
#include "platform/DataFolders.h"
#include "platform/FileWatch.h"
#include "platform/ProgramGuard.h"
#include "platform/QuarantineFolder.h"
#include "platform/System.h"

#include <QApplication>

namespace {

int run(int argc, char** argv) {
    if (const auto exitCode = trelin::app::handleProgramArguments(
            trelin::platform::commandLineArguments(argc, argv))) {
        return *exitCode;
    }
    trelin::platform::enableFileChangeSignals();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trelin Antivirus"));
    trelin::controls::loadLayoutFonts();

    trelin::controls::QtDialogs dialogs;
    auto& files = trelin::platform::systemFileSystem();
    files.recoverInterruptedRemovals();
    trelin::app::Antivirus window(
        {files, trelin::platform::systemProcesses(), trelin::platform::systemClock(), dialogs,
         trelin::platform::systemShell(), trelin::platform::dataFolders(files.programFolder()),
         trelin::platform::userDataFolder(), trelin::platform::quarantineFolder(),
         trelin::app::endProgramAtOnce});
    window.useDigestStore(trelin::platform::userCacheFolder());
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    return trelin::platform::runGuarded("trelin", [&] { return run(argc, argv); });
}
