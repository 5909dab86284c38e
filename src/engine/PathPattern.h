#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace trelin::engine {

// Whether `component`, a name without "/", matches `pattern`, a component of a PathPattern.
bool componentMatches(std::string_view pattern, std::string_view component);

// A pattern that leaves entries of a scanned tree out, matched against the path of an entry
// below the folder scanned, its components joined by "/" on every system:
// - a pattern without "/" matches the name of a file or folder at any depth ("*.iso",
//   "node_modules"), as a line of a .gitignore does;
// - a pattern with "/" matches the whole path below the folder scanned ("backup/**",
//   "src/*.o"); a "/" at its start only says so ("/build" is the top folder's "build");
// - "*" matches any run of bytes within a component, "?" one byte, "[abc]", "[a-z]" one byte
//   of the set ("[!...]" or "[^...]" one outside it), "\" takes the next byte as it is;
// - "**" as a whole component matches any number of folders, none included ("**/cache",
//   "a/**/b"); a pattern ending in "/**" matches everything below that folder, not the folder.
// Bytes are compared as they are: letter case counts. A "/" at the pattern's end is ignored.
class PathPattern {
public:
    explicit PathPattern(std::string_view pattern);

    // Whether the entry whose path below the folder scanned is `path` ("a/b/c.iso", components
    // joined by "/") matches.
    bool matches(std::string_view path) const;
    // Whether only the name of an entry counts (the pattern holds no "/").
    bool matchesNameOnly() const { return m_nameOnly; }
    // For a pattern that matchesNameOnly: whether the entry named `name` matches, wherever it is.
    bool matchesName(std::string_view name) const {
        return !m_components.empty() && componentMatches(m_components.front(), name);
    }
    // Whether the pattern can never match anything (it is empty).
    bool empty() const { return m_components.empty(); }

private:
    std::vector<std::string> m_components; // "**" stands for any number of components
    bool m_nameOnly = true;
};

} // namespace trelin::engine
