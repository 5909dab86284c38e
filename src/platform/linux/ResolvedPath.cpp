/*
 * Resolves a path through realpath, which allocates the result itself when given no buffer, so
 * free releases it after the copy.
 */
#include "platform/linux/ResolvedPath.h"

#include <cstdlib>
#include <memory>

namespace trelin::platform {

std::optional<std::string> resolvedPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

} // namespace trelin::platform
