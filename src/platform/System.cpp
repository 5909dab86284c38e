#include "platform/System.h"

#include "platform/LinuxProcessService.h"
#include "platform/LocalClock.h"
#include "platform/PosixFileSystem.h"
#include "platform/PosixShell.h"

namespace trelin::platform {

FileSystem& systemFileSystem() {
    static PosixFileSystem instance;
    return instance;
}

ProcessService& systemProcesses() {
    static LinuxProcessService instance;
    return instance;
}

Shell& systemShell() {
    static PosixShell instance;
    return instance;
}

Clock& systemClock() {
    static LocalClock instance;
    return instance;
}

} // namespace trelin::platform
