#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelin::signatures {

inline constexpr std::string_view NoPackerName = "Tiada";
inline constexpr std::string_view NoCompilerName = "Tak Diketahui";

// These read a file by its path for the inspect window. The scan uses none of them: it searches
// content it has already read with PatternSet::firstMatch (PatternSet.h).

// `name` when the bytes of `pattern` occur in the file, "" when they do not; nothing when the
// file cannot be opened or read.
std::optional<std::string> FindInFile(platform::FileSystem& files, const std::string& path,
                                      std::string_view pattern, std::string_view name);

// The name of the first packer (compiler) table row whose pattern occurs in the file, or
// "Tiada" ("Tak Diketahui") when none does; nothing when the file cannot be read.
std::optional<std::string> PackerName(platform::FileSystem& files, const std::string& path);
std::optional<std::string> CompilerName(platform::FileSystem& files, const std::string& path);

// What clsCRC::CalculateFile, PackerName and CompilerName give for one file, from one read of
// it in pieces: the file is read once instead of three times, and all three answers describe
// the same content.
struct ContentNames {
    std::optional<std::int32_t> checksum; // nothing for an empty file
    std::string packer;
    std::string compiler;
};
// Nothing when the file cannot be opened or read.
std::optional<ContentNames> InspectContent(platform::FileSystem& files, const std::string& path);

} // namespace trelin::signatures
