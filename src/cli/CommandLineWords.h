#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trelin::cli {

// The pairs of trelin-scan's arguments that make no sense together, each refused as "A tidak
// dipakai bersama B" ("FOLDER" for the paths to scan). Every one the command line enforces.
std::vector<std::pair<std::string, std::string>> exclusiveArguments();

// The options that only make sense beside another: "A hanya dipakai bersama B".
std::vector<std::pair<std::string, std::string>> dependentOptions();

// What keeps the parsed command line of `app` from making sense, in Indonesian: an unknown
// option, an option of one value given twice, an option without the one it needs, two that
// exclude each other. Nothing when it makes sense. Names the user typed are escaped. `paths`:
// whether paths (FOLDER) were given, before "--" or after it.
std::optional<std::string> commandLineProblem(const CLI::App& app, bool paths);

// CLI11's refusal of a command line in Indonesian: the option it is about, and what it lacked
// (its value) or what it was given that it takes none of.
std::string parseErrorText(const CLI::App& app, const CLI::ParseError& error);

} // namespace trelin::cli
