#pragma once

namespace trelin::platform {

// For a child process just made, before it runs its program: a session of its own, so that a
// Ctrl-C or a hang-up meant for the program that started it does not reach it. Makes only calls
// that are safe between fork and exec. Nothing where the system has no such sessions.
void leaveParentSession();

} // namespace trelin::platform
