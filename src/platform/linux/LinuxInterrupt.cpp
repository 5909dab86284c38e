#include "platform/Interrupt.h"

#include <csignal>
#include <initializer_list>

namespace trelin::platform {
namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) {
    interrupted = 1;
}

} // namespace

void catchInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    // A second Ctrl-C ends the program the ordinary way. SA_RESTART: a row that waits to be
    // written (stdout a full pipe) must not be lost to an interrupted write.
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_RESTART);
    sigemptyset(&action.sa_mask);
    // A terminal closed (SIGHUP) or a service manager's stop (SIGTERM) ends the program as
    // Ctrl-C does: the file being deleted or moved is finished or undone first.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

bool takeInterrupt() {
    if (interrupted == 0) {
        return false;
    }
    interrupted = 0;
    return true;
}

} // namespace trelin::platform
