#pragma once

// The implementations of the platform services for the system being built for, under one name
// each, for System.cpp and for tests that extend or use the real services directly.

#include "platform/LocalClock.h"

#ifdef _WIN32
#include "platform/Win32FileSystem.h"
#include "platform/Win32ProcessService.h"
#include "platform/Win32Shell.h"
#else
#include "platform/LinuxProcessService.h"
#include "platform/PosixFileSystem.h"
#include "platform/PosixShell.h"
#endif

namespace trelin::platform {

#ifdef _WIN32
using NativeFileSystem = Win32FileSystem;
using NativeProcessService = Win32ProcessService;
using NativeShell = Win32Shell;
#else
using NativeFileSystem = PosixFileSystem;
using NativeProcessService = LinuxProcessService;
using NativeShell = PosixShell;
#endif

} // namespace trelin::platform
