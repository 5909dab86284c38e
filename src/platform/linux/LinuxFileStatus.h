#pragma once

// Internal to the Linux file services: what the system says of a file, in the words of
// FileSystem.h: the stamp of its status, and the outcome a failed call's errno means.

#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdint>
#include <sys/stat.h>

namespace trelin::platform {

// The stamp of a file from its status.
inline FileStamp stampOfStatus(const struct stat& status) {
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return FileStamp{static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim),
                     nanoseconds(status.st_ctim)};
}

// The outcome of a call on an entry that failed just now: Missing when there was no entry.
inline Change missingOrFailed() {
    return errno == ENOENT ? Change::Missing : Change::Failed;
}

} // namespace trelin::platform
