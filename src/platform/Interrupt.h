#pragma once

namespace trelin::platform {

// Catches the first Ctrl-C (SIGINT, and SIGTERM and SIGHUP alike; the console's Ctrl-C or
// Ctrl-Break on Windows) so the program can stop in an orderly way; a second one ends it the
// ordinary way.
void catchInterrupt();

// True once for a Ctrl-C caught since the last call.
bool takeInterrupt();

} // namespace trelin::platform
