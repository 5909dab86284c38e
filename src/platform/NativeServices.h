#pragma once

// The implementations of the platform services for the system being built for, under one name
// each, for System.cpp and for tests that extend or use the real services directly.

#include "platform/LocalClock.h"

#ifdef _WIN32
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32ProcessService.h"
#include "platform/win32/Win32Shell.h"
#else
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxProcessService.h"
#include "platform/linux/LinuxShell.h"
#endif

namespace trelin::platform {

#ifdef _WIN32
using NativeFileSystem = Win32FileSystem;
using NativeProcessService = Win32ProcessService;
using NativeShell = Win32Shell;
#else
using NativeFileSystem = LinuxFileSystem;
using NativeProcessService = LinuxProcessService;
using NativeShell = LinuxShell;
#endif

} // namespace trelin::platform
