// The removable drives read from a GetManagedObjects answer of UDisks2, as a machine with an
// internal disk, a USB stick and a card reader gives it.

#include "app/UdisksDrives.h"

#include <QByteArrayList>
#include <QDBusObjectPath>
#include <gtest/gtest.h>

namespace trelin::app {
namespace {

const QString Block = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString Drive = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString Filesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString PartitionTable = QStringLiteral("org.freedesktop.UDisks2.PartitionTable");

QDBusObjectPath object(const char* name) {
    return QDBusObjectPath(QStringLiteral("/org/freedesktop/UDisks2/") + QLatin1String(name));
}

UdisksInterfaces drive(bool removable, bool mediaRemovable) {
    return {{Drive,
             {{QStringLiteral("Removable"), removable},
              {QStringLiteral("MediaRemovable"), mediaRemovable},
              {QStringLiteral("Vendor"), QStringLiteral("Vendor")}}}};
}

// A block device of `driveName`, as UDisks gives its byte strings: closed by a NUL.
UdisksInterfaces block(const char* driveName, const char* device, const QString& label,
                       std::optional<QByteArrayList> mountPoints) {
    UdisksInterfaces interfaces{
        {Block,
         {{QStringLiteral("Drive"),
           QVariant::fromValue(*driveName != '\0' ? object(driveName) : QDBusObjectPath("/"))},
          {QStringLiteral("Device"), QByteArray(device) + '\0'},
          {QStringLiteral("IdLabel"), label}}}};
    if (mountPoints) {
        QByteArrayList closed;
        for (const auto& point : *mountPoints) {
            closed << point + '\0';
        }
        interfaces[Filesystem] = {{QStringLiteral("MountPoints"), QVariant::fromValue(closed)}};
    }
    return interfaces;
}

TEST(UdisksDrives, TheMountedFileSystemsOfRemovableDrivesWithTheirLabels) {
    UdisksObjects objects;
    objects[object("drives/Internal_SSD")] = drive(false, false);
    objects[object("drives/USB_Stick")] = drive(true, true);
    objects[object("drives/Card_Reader")] = drive(false, true);
    // The internal disk's mounted file system is no flash drive.
    objects[object("block_devices/nvme0n1p2")] =
        block("drives/Internal_SSD", "/dev/nvme0n1p2", QStringLiteral("root"), QByteArrayList{"/"});
    // The stick's whole disk holds its partition table, not a file system.
    objects[object("block_devices/sdb")] = block("drives/USB_Stick", "/dev/sdb", {}, std::nullopt);
    objects[object("block_devices/sdb")][PartitionTable] = {};
    objects[object("block_devices/sdb1")] =
        block("drives/USB_Stick", "/dev/sdb1", QStringLiteral("FLASHDISK"),
              QByteArrayList{"/media/user/FLASHDISK"});
    // Not mounted: nothing to scan.
    objects[object("block_devices/sdb2")] =
        block("drives/USB_Stick", "/dev/sdb2", QStringLiteral("SISA"), QByteArrayList{});
    // A card without a label, mounted twice; a name UDisks gives in bytes, control bytes kept.
    objects[object("block_devices/mmcblk0p1")] =
        block("drives/Card_Reader", "/dev/mmcblk0p1", {},
              QByteArrayList{"/media/user/3A5F-0C21", "/mnt/kartu\n\x1b[31m"});
    // A loop device belongs to no drive: UDisks names "/".
    objects[object("block_devices/loop0")] =
        block("", "/dev/loop0", QStringLiteral("snap"), QByteArrayList{"/snap/core/1"});
    // A block whose drive is not in the answer.
    objects[object("block_devices/sdz1")] =
        block("drives/Gone", "/dev/sdz1", QStringLiteral("X"), QByteArrayList{"/media/x"});

    const auto drives = removableDrivesOf(objects);
    const struct {
        const char* mountPoint;
        const char* label;
        const char* device;
    } expected[] = {
        {"/media/user/3A5F-0C21", "", "mmcblk0p1"},
        {"/mnt/kartu\n\x1b[31m", "", "mmcblk0p1"},
        {"/media/user/FLASHDISK", "FLASHDISK", "sdb1"},
    };
    ASSERT_EQ(drives.size(), std::size(expected));
    for (std::size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].mountPoint, expected[i].mountPoint) << i;
        EXPECT_EQ(drives[i].label, expected[i].label) << i;
        EXPECT_EQ(drives[i].device, expected[i].device) << i;
    }
}

TEST(UdisksDrives, AnAnswerWithoutDrivesGivesNone) {
    EXPECT_TRUE(removableDrivesOf({}).empty());
    UdisksObjects onlyManager;
    onlyManager[object("Manager")] = {{QStringLiteral("org.freedesktop.UDisks2.Manager"), {}}};
    EXPECT_TRUE(removableDrivesOf(onlyManager).empty());
}

TEST(UdisksDrives, NoBusNoAnswer) {
    const auto bus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                   QStringLiteral("trelin-no-bus"));
    EXPECT_FALSE(udisksRemovableDrives(bus, 200).has_value());
    QDBusConnection::disconnectFromBus(QStringLiteral("trelin-no-bus"));
}

} // namespace
} // namespace trelin::app
