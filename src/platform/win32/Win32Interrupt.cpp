#include "platform/Interrupt.h"

#include <atomic>
#include <windows.h>

namespace trelin::platform {
namespace {

// The console calls the handler on a thread of its own.
std::atomic<bool> interrupted{false};
std::atomic<bool> armed{false};

BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    if (!armed.exchange(false)) {
        return FALSE; // the second one: the default handler ends the program
    }
    interrupted = true;
    return TRUE;
}

} // namespace

void catchInterrupt() {
    armed = true;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool takeInterrupt() {
    return interrupted.exchange(false);
}

} // namespace trelin::platform
