#pragma once

#include <string_view>

namespace trelin::engine {

inline constexpr std::string_view ApplicationType = "Application";
inline constexpr std::string_view ScreenSaverType = "Screen Saver";
inline constexpr std::string_view UnknownType = "Tak diketahui.";

// The type name of a file from the last four characters of its name or path, compared after
// turning them into uppercase ("setup.exe" and "SETUP.EXE" are both "Application").
std::string_view fileTypeName(std::string_view name);

} // namespace trelin::engine
