#pragma once

// Internal to the Windows file services: the temporary files the changes write before a file
// takes its name, and a file given new content through one.

#include <string>
#include <string_view>

namespace trelin::platform {

// The name of a temporary file of this process in a folder of ours.
std::string temporaryName();

// Gives the entry `name` of the folder `folder` the content `content` so that it holds the old
// content or the new one whole (replaceThroughTemporary in CopyMove.h); false as it says.
bool replaceThroughTemporaryFile(const std::string& folder, const std::string& name,
                                 std::string_view content);

} // namespace trelin::platform
