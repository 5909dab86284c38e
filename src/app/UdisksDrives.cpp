/*
 * Asks UDisks2 for all its objects in one blocking call and picks the mounted file systems of
 * removable drives out of the answer. A file system and its drive are separate objects, so each
 * block device is matched to its drive by object path within the same answer. Reading the answer
 * is kept apart from the bus call and needs no connection.
 */
#include "app/UdisksDrives.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace trelin::app {

namespace {

const QString Service = QStringLiteral("org.freedesktop.UDisks2");
const QString BlockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString DriveInterface = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString FilesystemInterface = QStringLiteral("org.freedesktop.UDisks2.Filesystem");

// An "ay" of UDisks: a path or name with a closing NUL.
std::string bytesOf(QByteArray bytes) {
    while (bytes.endsWith('\0')) {
        bytes.chop(1);
    }
    return bytes.toStdString();
}

QList<QByteArray> mountPointsOf(const QVariant& value) {
    // A nested array inside a property can arrive still packed as a QDBusArgument, which has to be
    // unpacked by hand; a plain conversion serves the other form.
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        QList<QByteArray> points;
        value.value<QDBusArgument>() >> points;
        return points;
    }
    return value.value<QList<QByteArray>>();
}

bool isRemovable(const UdisksObjects& objects, const QDBusObjectPath& drive) {
    // A block device whose drive is not in the answer counts as not removable.
    const auto found = objects.find(drive);
    if (found == objects.end() || !found->contains(DriveInterface)) {
        return false;
    }
    const QVariantMap& properties = (*found)[DriveInterface];
    return properties.value(QStringLiteral("Removable")).toBool() ||
           properties.value(QStringLiteral("MediaRemovable")).toBool();
}

} // namespace

std::vector<platform::RemovableDrive> removableDrivesOf(const UdisksObjects& objects) {
    std::vector<platform::RemovableDrive> drives;
    for (auto object = objects.begin(); object != objects.end(); ++object) {
        if (!object->contains(BlockInterface) || !object->contains(FilesystemInterface)) {
            continue;
        }
        const QVariantMap& block = (*object)[BlockInterface];
        const auto drive = block.value(QStringLiteral("Drive")).value<QDBusObjectPath>();
        if (!isRemovable(objects, drive)) {
            continue;
        }
        const std::string label = block.value(QStringLiteral("IdLabel")).toString().toStdString();
        std::string device = bytesOf(block.value(QStringLiteral("Device")).toByteArray());
        // "/dev/sdb1" becomes "sdb1"; a name without a slash stays whole.
        if (const auto slash = device.rfind('/'); slash != std::string::npos) {
            device.erase(0, slash + 1);
        }
        const auto points =
            mountPointsOf((*object)[FilesystemInterface].value(QStringLiteral("MountPoints")));
        // A file system that is not mounted has no points and adds nothing; one mounted in two
        // places gives two entries with the same label and device.
        for (const QByteArray& point : points) {
            if (std::string mountPoint = bytesOf(point); !mountPoint.empty()) {
                drives.push_back({std::move(mountPoint), label, device});
            }
        }
    }
    return drives;
}

std::optional<std::vector<platform::RemovableDrive>>
udisksRemovableDrives(const QDBusConnection& bus, int timeoutMs) {
    // The connection is tested first because the bus interface is there only on a connected bus.
    // Asking whether the name is registered does not start the service, as calling it could.
    if (!bus.isConnected() || bus.interface() == nullptr ||
        !bus.interface()->isServiceRegistered(Service).value()) {
        return std::nullopt;
    }
    const auto call = QDBusMessage::createMethodCall(
        Service, QStringLiteral("/org/freedesktop/UDisks2"),
        QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"));
    // Blocks the calling thread until the reply comes or timeoutMs runs out.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    // The type is checked before unpacking: an error reply or an answer of another shape gives
    // nothing, so the caller can turn to its other source.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
        reply.arguments().first().userType() != qMetaTypeId<QDBusArgument>()) {
        return std::nullopt;
    }
    UdisksObjects objects;
    reply.arguments().first().value<QDBusArgument>() >> objects;
    return removableDrivesOf(objects);
}

} // namespace trelin::app
