#pragma once

// Internal to the Linux file services: removing a file only while it is still the version that
// was examined, through a private hold folder beside it.

#include "platform/FileSystem.h"

#include <cstdint>
#include <functional>
#include <string>

namespace trelin::platform {

// Removes the entry `name` of `folder` when it is still the version `expected` of the file that
// was examined. The entry is first renamed into a private folder made beside it (a hold folder,
// noted in the journal of LinuxHoldJournal.h), checked there and removed there, so that no
// rename between the check and the removal, by anyone, can put another file in its place; one
// that changed is put back.
Change removeIfSame(int folder, const std::string& name, const FileStamp& expected);

// The steps of removeIfSame at which a test may change the entry at the exact moment; nothing is
// called in the program. Checked: the entry matched the stamp and nothing has moved yet. Held:
// what stood at the name is in the hold folder and not yet checked there.
enum class RemovalStep : std::uint8_t { Checked, Held };
using RemovalStepHook = std::function<void(RemovalStep step, const std::string& name)>;
void setRemovalStepHook(RemovalStepHook hook);

} // namespace trelin::platform
