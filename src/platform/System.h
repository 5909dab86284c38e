#pragma once

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/ProcessService.h"
#include "platform/Shell.h"

namespace trelin::platform {

// The real services of the machine the program runs on, alive for the whole run.
FileSystem& systemFileSystem();
ProcessService& systemProcesses();
Clock& systemClock();
Shell& systemShell();

} // namespace trelin::platform
