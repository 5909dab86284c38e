// trelin: the desktop program. It takes no arguments.

#include "app/Antivirus.h"
#include "controls/Fonts.h"
#include "controls/UserDialogs.h"
#include "platform/FileWatch.h"
#include "platform/QuarantineFolder.h"
#include "platform/System.h"

#include <QApplication>

int main(int argc, char** argv) {
    trelin::platform::enableFileChangeSignals();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trelin Antivirus"));
    trelin::controls::loadLayoutFonts();

    trelin::controls::QtDialogs dialogs;
    auto& files = trelin::platform::systemFileSystem();
    trelin::app::Antivirus window(
        {files, trelin::platform::systemProcesses(), trelin::platform::systemClock(), dialogs,
         trelin::platform::systemShell(), files.programFolder(),
         trelin::platform::quarantineFolder(), trelin::app::endProgramAtOnce});
    window.show();
    return QApplication::exec();
}
