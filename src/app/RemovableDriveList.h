// The removable drives mounted now, asked of the system the best way it offers, and the places
// they give the folder dialog's side panel.
#pragma once

#include "controls/UserDialogs.h"
#include "platform/RemovableDrives.h"

#include <QList>
#include <vector>

namespace trelin::app {

// UDisks2 over the system bus where it runs (Linux), else the system's own table
// (platform::mountedRemovableDrives).
std::vector<platform::RemovableDrive> systemRemovableDrives();

// The side panel's places of the drives: each mount point, shown by its label (by the mount
// point's last name when it has none), escaped so a control byte in either shows as text.
QList<controls::SidebarPlace> sidebarPlacesOf(const std::vector<platform::RemovableDrive>& drives);

} // namespace trelin::app
