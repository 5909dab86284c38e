#pragma once

#include "platform/Shell.h"

#include <QByteArray>
#include <functional>
#include <string>

namespace trelin::auxwindows {

// How a script ended: its exit code (-1 when it crashed) and what it wrote on its standard
// output.
struct ScriptEnd {
    int exitCode = -1;
    QByteArray output;
};

// Runs the recovery script with no terminal and reports its end to the window that started it.
class ScriptRunner {
public:
    using Ended = std::function<void(const ScriptEnd&)>;

    virtual ~ScriptRunner() = default;

    // Starts the script at `path`. False when it could not be started; `ended` then never
    // comes. Otherwise `ended` comes from the event loop once the script has ended, unless the
    // system cannot tell.
    virtual bool run(const std::string& path, Ended ended) = 0;
};

// The program's runner. On Linux it runs /bin/sh with the script's path as its one argument,
// standard input from /dev/null, and collects the standard output; on Windows the desktop
// opens the script and its end is not known.
class ProcessScriptRunner final : public ScriptRunner {
public:
    explicit ProcessScriptRunner(platform::Shell& shell) : m_shell(shell) {}
    bool run(const std::string& path, Ended ended) override;

private:
    platform::Shell& m_shell;
};

} // namespace trelin::auxwindows
