#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace trelin::platform {

// The program's command line as UTF-8 text, program name first. On Windows it is read back from
// the system in UTF-16, since argv holds it in the ANSI code page and loses every character
// outside it; elsewhere it is argv as given.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Whether a standard stream is a terminal (a console on Windows).
bool isTerminal(std::FILE* stream);

// Readies stdout and stderr for the UTF-8 text the program writes. On Windows a console shows it
// as UTF-8 and understands the escape sequences of a progress line, and a pipe or a file gets the
// bytes unchanged, line feeds without an added carriage return, as on every other system; stdin
// gives its bytes unchanged too (a NUL-separated list of files).
void prepareConsole();

// Makes a write to a pipe whose reader has gone fail with an error the program reports, rather
// than end the program (SIGPIPE ignored, which programs started later inherit: only for a
// program that starts none). Nothing to do on Windows.
void ignoreBrokenPipe();

} // namespace trelin::platform
