#include "platform/Interrupt.h"

#include <csignal>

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
    sigaction(SIGINT, &action, nullptr);
}

bool takeInterrupt() {
    if (interrupted == 0) {
        return false;
    }
    interrupted = 0;
    return true;
}

} // namespace trelin::platform
