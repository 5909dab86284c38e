/*
 * Lists mounted removable drives by running mountedRemovableDrivesUnder() from the root folder.
 */
#include "platform/RemovableDrives.h"

namespace trelin::platform {

std::vector<RemovableDrive> mountedRemovableDrives() {
    return mountedRemovableDrivesUnder("/");
}

} // namespace trelin::platform
