#pragma once

#include "platform/FileWatch.h"

#include <cstdint>
#include <memory>
#include <string>

namespace trelin::platform {

// A watch kept by the kernel (inotify). Each change it reports raises SIGIO on the thread that
// last restarted the watch, whose handler only counts it; so mayHaveChanged() is one memory
// read while nothing is reported, and a change the same thread made has been counted before its
// call returned. After a report it reads the queue once: the folders of the path also report
// their other entries (a file touched in /tmp), which do not count as a change.
//
// The watch works only once the program has called enableFileChangeSignals() (FileWatch.h), and
// only for a path that is absolute and free of links, "." and "..". Before that call, for any
// other path, or when the kernel cannot keep the watch (no inotify, too many watches, SIGIO
// already handled by someone else), the watch answers "may have changed" every time. So it does,
// for the rest of its life, once the kernel refuses to watch a folder of the path (one the
// user may pass through but not read), once the path lies on a file system whose changes the
// kernel does not hear of (kernelReportsChangesOn), and once it keeps firing before it has spared
// a few stamp checks or queue readings.
std::unique_ptr<FileWatch> watchFileWithInotify(const std::string& path);

// Whether inotify reports every change to the files of a file system of this type (statfs's
// f_type). Network and cluster file systems and FUSE report only what this machine's own
// processes do: a file changed by the server or another client goes unseen.
bool kernelReportsChangesOn(std::uint32_t fileSystemType);

} // namespace trelin::platform
