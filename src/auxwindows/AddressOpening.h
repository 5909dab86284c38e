#pragma once

#include "platform/Shell.h"

#include <string>

class QWidget;

namespace trelin::controls {
class UserDialogs;
}

namespace trelin::auxwindows {

// Opens `address` in the user's browser; where none can be started, says so in a message that
// shows the address, so the user can open it some other way.
void openAddressOrSay(platform::Shell& shell, controls::UserDialogs& dialogs, QWidget* owner,
                      const std::string& address);

} // namespace trelin::auxwindows
