// The removable drives as UDisks2 knows them, over the system bus. Linux only: the Windows
// build has no D-Bus.
#pragma once

#include "platform/RemovableDrives.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QMap>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace trelin::app {

// GetManagedObjects' answer: each object's interfaces with their properties.
using UdisksInterfaces = QMap<QString, QVariantMap>;
using UdisksObjects = QMap<QDBusObjectPath, UdisksInterfaces>;

// The mounted file systems of removable drives in an answer: each block device with a mounted
// file system whose drive is Removable or MediaRemovable, once for each of its mount points,
// labelled with its IdLabel. The mount points come as D-Bus gives them (a QDBusArgument of
// "aay") or already as byte arrays; their closing NUL is dropped.
std::vector<platform::RemovableDrive> removableDrivesOf(const UdisksObjects& objects);

// UDisks2's answer on `bus`, read with removableDrivesOf; nothing when the bus is not there,
// the service is not running (it is not started for this) or it does not answer in time.
std::optional<std::vector<platform::RemovableDrive>>
udisksRemovableDrives(const QDBusConnection& bus, int timeoutMs = 1000);

} // namespace trelin::app
