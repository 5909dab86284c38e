#pragma once

#include "platform/FileSystem.h"

#include <optional>
#include <string>
#include <string_view>

namespace trelin::signatures {

inline constexpr std::string_view NoPackerName = "Tiada";
inline constexpr std::string_view NoCompilerName = "Tak Diketahui";

// `name` when the bytes of `pattern` occur in the file, "" when they do not; nothing when the
// file cannot be opened or read.
std::optional<std::string> FindInFile(platform::FileSystem& files, const std::string& path,
                                      std::string_view pattern, std::string_view name);

// The name of the first packer (compiler) table row whose pattern occurs in the file, or
// "Tiada" ("Tak Diketahui") when none does; nothing when the file cannot be read.
std::optional<std::string> PackerName(platform::FileSystem& files, const std::string& path);
std::optional<std::string> CompilerName(platform::FileSystem& files, const std::string& path);

} // namespace trelin::signatures
