#pragma once

#include "platform/Shell.h"

#include <string>
#include <vector>

namespace trelin::testing {

// A desktop that opens and runs nothing: it records every address and script it is handed and
// answers `succeeds`, so a test can also have the browser or the script fail to start.
class RecordingShell final : public platform::Shell {
public:
    bool openAddress(const std::string& address) override {
        addresses.push_back(address);
        return succeeds;
    }
    bool runScript(const std::string& path) override {
        scripts.push_back(path);
        return succeeds;
    }

    std::vector<std::string> addresses;
    std::vector<std::string> scripts;
    bool succeeds = true;
};

} // namespace trelin::testing
