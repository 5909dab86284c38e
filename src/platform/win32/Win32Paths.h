#pragma once

// Internal to the Windows services: the forms a path takes on its way to and from the system.

#include <optional>
#include <string>
#include <string_view>

namespace trelin::platform {

// The UTF-16 form of a path for the wide file calls. A full path ("C:\..." or "\\server\share\...")
// goes in its literal "\\?\" form, so it may exceed MAX_PATH and is taken exactly as written: a
// name such as "CON" or one ending in a dot or a space names the file in the folder, never a
// device or another file. A path with "/" or "." components is made full first. Nothing when
// the text is not valid UTF-8.
std::optional<std::wstring> win32Path(std::string_view path);

// A path the system gave back, in the ordinary form the walk builds: without a "\\?\" (or
// "\\?\UNC\") prefix.
std::string ordinaryPath(std::wstring_view path);

} // namespace trelin::platform
