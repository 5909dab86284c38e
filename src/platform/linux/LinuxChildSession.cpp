/*
 * Starts a new session, which has no controlling terminal.
 */
#include "platform/ChildSession.h"

#include <unistd.h>

namespace trelin::platform {

void leaveParentSession() {
    ::setsid();
}

} // namespace trelin::platform
