#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace trelin::cli {

// trelin-scan --help in Indonesian: the usage lines first, the description, the arguments and
// the options, each with its value's name and its line, then the footer. Nothing of CLI11's own
// words ("Usage", "Options", the type names, the exclusions) reaches the user.
class HelpFormatter final : public CLI::FormatterBase {
public:
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
};

} // namespace trelin::cli
