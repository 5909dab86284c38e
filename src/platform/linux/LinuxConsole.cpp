/*
 * Console support for Linux, where arguments are taken byte for byte.
 */
#include "platform/Console.h"

#include <csignal>
#include <unistd.h>

namespace trelin::platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool isTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

void prepareConsole() {}

void ignoreBrokenPipe() {
    // A write to a closed pipe now fails with EPIPE instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace trelin::platform
