#pragma once

#include "platform/FileStamp.h"

#include <string>

namespace trelin::view {

// Ends the running programs whose executable is a file just found infected. The process table
// of the response layer provides it; the engine knows it only through this.
class RunningProgramStopper {
public:
    virtual ~RunningProgramStopper() = default;
    // Refreshes the view of the running processes, then terminates every one running the version
    // `file` of the examined file (device, inode, length and times all as stamped), whatever
    // name it was started by. `path` counts only when `file` is a default stamp. Never the
    // program itself.
    virtual void stopProgramsRunning(const std::string& path, const platform::FileStamp& file) = 0;
};

} // namespace trelin::view
