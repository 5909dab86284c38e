#pragma once

#include "support/TempDir.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace trelin::testing {

// The one rule for a `Trelin.db` beside the program that is a symbolic link, which both front
// ends follow: a link to a readable regular file is the database, any other link is missing.
struct DatabaseLink {
    enum class Target { ReadableFile, Nowhere, Folder };
    const char* label;
    Target target;
    bool usable;
};

inline constexpr DatabaseLink DatabaseLinks[] = {
    {"a link to a readable regular file", DatabaseLink::Target::ReadableFile, true},
    {"a link that leads nowhere", DatabaseLink::Target::Nowhere, false},
    {"a link to a folder", DatabaseLink::Target::Folder, false},
};

// Makes `programFolder/Trelin.db` a symbolic link to the case's target, which lies in
// `dir/elsewhere`: a copy of `databaseText`, a name that does not exist, or a folder. The error
// of a system that makes no symbolic links (wine) is returned, for the test to skip.
inline std::error_code makeDatabaseLink(const TempDir& dir, const std::string& programFolder,
                                        DatabaseLink::Target target,
                                        std::string_view databaseText) {
    std::string targetPath = dir / "elsewhere/Trelin.db";
    switch (target) {
    case DatabaseLink::Target::ReadableFile:
        dir.write("elsewhere/Trelin.db", databaseText);
        break;
    case DatabaseLink::Target::Nowhere:
        dir.makeFolder("elsewhere");
        break;
    case DatabaseLink::Target::Folder:
        targetPath = dir.makeFolder("elsewhere/Trelin.db");
        break;
    }
    const auto link = nativePath(programFolder) / "Trelin.db";
    std::filesystem::remove(link);
    std::error_code error;
    std::filesystem::create_symlink(nativePath(targetPath), link, error);
    return error;
}

} // namespace trelin::testing
