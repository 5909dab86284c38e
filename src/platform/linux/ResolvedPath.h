#pragma once

// Internal to the Linux services: a path with every link, "." and ".." resolved.

#include <optional>
#include <string>

namespace trelin::platform {

// The absolute path without links, "." or ".." that `path` names (realpath); nothing when it
// cannot be resolved, errno telling why.
std::optional<std::string> resolvedPath(const std::string& path);

} // namespace trelin::platform
