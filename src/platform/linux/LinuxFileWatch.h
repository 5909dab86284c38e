#pragma once

#include "platform/FileWatch.h"

#include <memory>
#include <string>

namespace trelin::platform {

// A watch kept by the kernel (inotify). Each change it reports raises SIGIO on the thread that
// last restarted the watch, whose handler only counts it; so mayHaveChanged() is one memory
// read, and a change the same thread made has been counted before its call returned.
//
// The watch works only once the program has called enableFileChangeSignals() (FileWatch.h), and
// only for a path that is absolute and free of links, "." and "..". Before that call, for any
// other path, or when the kernel cannot keep the watch (no inotify, too many watches, SIGIO
// already handled by someone else), the watch answers "may have changed" every time.
std::unique_ptr<FileWatch> watchFileWithInotify(const std::string& path);

} // namespace trelin::platform
