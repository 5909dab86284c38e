/*
 * Hands out one shared instance per service, built on the first call; the language makes that
 * construction happen once even when threads race.
 */
#include "platform/System.h"

#include "platform/NativeServices.h"

namespace trelin::platform {

FileSystem& systemFileSystem() {
    static NativeFileSystem instance;
    return instance;
}

ProcessService& systemProcesses() {
    static NativeProcessService instance;
    return instance;
}

Shell& systemShell() {
    static NativeShell instance;
    return instance;
}

Clock& systemClock() {
    static LocalClock instance;
    return instance;
}

} // namespace trelin::platform
