#pragma once

#include "platform/Digests.h"
#include "platform/FileSystem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trelin::signatures {

inline constexpr std::string_view NoPackerName = "Tiada";
inline constexpr std::string_view NoCompilerName = "Tak Diketahui";

// What the inspect window shows of a file's content, from one read of it in pieces (a file of
// any size is inspected in bounded memory): its checksum, its MD5 and SHA-256, and the first packer
// and compiler of the built-in tables whose pattern it holds. The scan uses none of this: it
// searches content it has already read with PatternSet::firstMatch (PatternSet.h).
struct ContentNames {
    std::optional<std::int32_t> checksum; // nothing for an empty file
    platform::DigestValue md5;            // of the whole content, an empty one too
    platform::DigestValue sha256;
    std::string packer;
    std::string compiler;
};
// Nothing when the file cannot be opened or read.
std::optional<ContentNames> inspectContent(platform::FileSystem& files, const std::string& path);

} // namespace trelin::signatures
