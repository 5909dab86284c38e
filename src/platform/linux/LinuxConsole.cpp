#include "platform/Console.h"

#include <unistd.h>

namespace trelin::platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool isTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

void prepareConsole() {}

} // namespace trelin::platform
