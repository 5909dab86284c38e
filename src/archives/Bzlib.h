// libbz2's header as every file here includes it: without its stdio calls, and on Windows
// without the parts of <windows.h> it would otherwise pull in whole.
#pragma once

#define BZ_NO_STDIO
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#endif
#include <bzlib.h>
