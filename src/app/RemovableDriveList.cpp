/*
 * Finds the mounted removable drives and turns them into entries for the folder dialog. The drives
 * are asked for anew at each call; nothing is kept between calls.
 */
#include "app/RemovableDriveList.h"

#include "controls/DisplayText.h"
#include "platform/Paths.h"
#include "view/ReportLines.h"

#include <QUrl>

#ifndef _WIN32
#include "app/UdisksDrives.h"
#endif

namespace trelin::app {

std::vector<platform::RemovableDrive> systemRemovableDrives() {
#ifndef _WIN32
    // An empty list from UDisks2 is an answer too and is returned as it is; only a missing answer
    // leads to the fallback.
    if (auto drives = udisksRemovableDrives(QDBusConnection::systemBus())) {
        return std::move(*drives);
    }
#endif
    return platform::mountedRemovableDrives();
}

QList<controls::SidebarPlace> sidebarPlacesOf(const std::vector<platform::RemovableDrive>& drives) {
    QList<controls::SidebarPlace> places;
    for (const auto& drive : drives) {
        std::string name = drive.label;
        if (name.empty()) {
            // "/media/user/3A5F-0C21" shows as "3A5F-0C21", "E:\\" as "E:".
            name = platform::lastComponent(platform::withoutTrailingSeparators(drive.mountPoint));
            if (name.empty()) {
                name = drive.mountPoint;
            }
        }
        // Only the shown name is escaped: an escaped path in the URL would name another folder.
        places.push_back({QUrl::fromLocalFile(controls::displayText(drive.mountPoint)),
                          controls::displayText(view::escapedText(name))});
    }
    return places;
}

} // namespace trelin::app
