#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trelin::platform {

// The separator the walk puts between a folder and a name; a folder path inside the walk ends with
// it.
#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// True for a character that separates components: "/", and on Windows "\\" too.
bool isSeparator(char c);

// The folder with one separator at its end (a root such as "/" keeps its only one).
std::string withTrailingSeparator(std::string folder);

// The path without the separators at its end ("\\" or "/" on Windows); its first character
// always stays, so the root "/" keeps its only one. A drive root "C:\" becomes "C:".
std::string_view withoutTrailingSeparators(std::string_view path);

// The last component of a path: what follows its last separator ("\\" or "/" on Windows).
std::string_view lastComponent(std::string_view path);

// True when `name` can only name an entry of a folder: not empty, not "." or "..", and without a
// separator that could lead into another folder.
bool isEntryName(std::string_view name);

// How many bytes of `path` its root takes: 1 for "/" (also for "//x" on Linux); on Windows 3
// for a drive's "C:\" (or "C:/"), up to and with the separator after the share for
// "\\server\share\"; 0 for a relative path.
std::size_t rootLength(std::string_view path);

// True when `path` names the same place from any current folder: it begins at the root ("/"),
// or on Windows at a drive's root ("C:\" or "C:/") or a share ("\\server\share").
bool isAbsolutePath(std::string_view path);

// True when `path` is `folder` itself or lies below it. Compared at a folder boundary, so a
// sibling whose name merely begins the same way ("Karantina2" beside "Karantina") is not below it.
// On Windows letter case does not count (ASCII letters), as for the system's own file names.
bool isSameOrBelow(std::string_view path, std::string_view folder);

} // namespace trelin::platform
