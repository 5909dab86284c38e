#pragma once

#include <cstdio>
#include <functional>
#include <string_view>

namespace trelin::platform {

// The exit code of a program that ended on an error it did not foresee.
inline constexpr int UnforeseenErrorExit = 2;

// Runs the body of a program's main and gives back its exit code. An exception that leaves the
// body (std::bad_alloc, a std::length_error, anything) ends the program with one line on
// `errors`, "PROGRAM: kesalahan tak terduga: WHAT" with every control byte of WHAT escaped, and
// UnforeseenErrorExit, never with an abort.
int runGuarded(std::string_view program, const std::function<int()>& body,
               std::FILE* errors = stderr);

} // namespace trelin::platform
