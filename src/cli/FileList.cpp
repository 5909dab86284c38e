/*
 * Prepares the paths of a file list for a scan. One function splits a NUL-separated stream into
 * raw entries, the other makes a path absolute and resolves its dots by text, without asking the
 * file system about links. They share no state, and the entries read are returned just as they
 * were written.
 */
#include "cli/FileList.h"

#include "platform/Paths.h"

#include <cstdio>
#include <memory>

namespace trelin::cli {

std::optional<std::vector<std::string>> readFileList(const std::string& source) {
    std::FILE* from = stdin;
    // Owns only a file opened here. For "-" it stays null, and a null unique_ptr calls no deleter,
    // so stdin is left open.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(nullptr, std::fclose);
    if (source != "-") {
        opened.reset(std::fopen(source.c_str(), "rb"));
        if (!opened) {
            return std::nullopt;
        }
        from = opened.get();
    }
    std::vector<std::string> paths;
    std::string current;
    char buffer[1 << 16];
    for (;;) {
        const auto got = std::fread(buffer, 1, sizeof buffer, from);
        for (std::size_t i = 0; i < got; ++i) {
            // `current` outlives the buffer, so a path cut by the end of one block is completed
            // from the next.
            if (buffer[i] != '\0') {
                current.push_back(buffer[i]);
            } else if (!current.empty()) {
                paths.push_back(std::move(current));
                // A moved-from string has no specified content; clearing it makes sure the next
                // path starts empty.
                current.clear();
            }
        }
        // A short count means the end or an error, which ferror() then tells apart. A read that
        // fails midway gives no list at all rather than a part of one.
        if (got < sizeof buffer) {
            break;
        }
    }
    if (std::ferror(from) != 0) {
        return std::nullopt;
    }
    if (!current.empty()) {
        paths.push_back(std::move(current)); // the last one without its NUL
    }
    return paths;
}

// With the working folder "/home/a", "../x//./y" becomes "/home/a/../x//./y"; ".." drops "a", the
// empty part and "." are skipped, and the result is "/home/x/y".
std::string listedPath(std::string_view path, const std::string& workingFolder) {
    std::string whole = platform::isAbsolutePath(path)
                            ? std::string(path)
                            : platform::withTrailingSeparator(workingFolder).append(path);
    // The root stays as it is: "/", "C:\" or a share's "\\server\share\".
    const std::size_t root = platform::rootLength(whole);
    // These are views into `whole`, which must not change until the result is built.
    std::vector<std::string_view> components;
    const std::string_view rest = std::string_view(whole).substr(root);
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = start;
        while (end < rest.size() && !platform::isSeparator(rest[end])) {
            ++end;
        }
        const auto component = rest.substr(start, end - start);
        if (component == "..") {
            // A ".." at the root has nothing to drop and is ignored: "/../a" gives "/a".
            if (!components.empty()) {
                components.pop_back();
            }
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    std::string result = whole.substr(0, root);
    for (const auto component : components) {
        // A root such as "/" brings its own separator, so none is added after it.
        if (!result.empty() && !platform::isSeparator(result.back())) {
            result.push_back(platform::PathSeparator);
        }
        result.append(component);
    }
    return result;
}

} // namespace trelin::cli
