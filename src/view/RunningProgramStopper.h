#pragma once

#include <string>

namespace trelin::view {

// Ends the running programs whose executable is a file just found infected. The process table
// of the response layer provides it; the engine knows it only through this.
class RunningProgramStopper {
public:
    virtual ~RunningProgramStopper() = default;
    // Refreshes the view of the running processes, then terminates every one running `path`.
    virtual void stopProgramsRunning(const std::string& path) = 0;
};

} // namespace trelin::view
