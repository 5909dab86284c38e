#pragma once

namespace trelin::platform {

// Tells, without asking the system each time, whether what a path names may have changed. A
// reader checks it before trusting what it read earlier, and starts a new period before it
// looks at the file again.
class FileWatch {
public:
    virtual ~FileWatch() = default;
    // False only when the system has reported no change to the file, its folder's entries or
    // any folder of its path since the last restart(), on the thread that called restart().
    virtual bool mayHaveChanged() const = 0;
    // Starts a new period; call it before looking at the file, so that a change made while
    // looking is reported too.
    virtual void restart() = 0;
};

// Lets the system report changes to the watches of this process by a signal the process takes for
// itself (SIGIO on Linux, aimed at the thread that restarts a watch); nothing on Windows. Each
// program's main calls it once, beside catchInterrupt(), since a signal handler belongs to the
// whole process. Until it has been called, and when the signal already belongs to someone else,
// every watch of the system answers "may have changed" every time, so a reader checks the file
// each time it looks.
void enableFileChangeSignals();

// The watch of a system that reports no changes: every question is answered "may have changed".
class UnwatchedFile final : public FileWatch {
public:
    bool mayHaveChanged() const override { return true; }
    void restart() override {}
};

} // namespace trelin::platform
