// UDisks2's answer read off a real bus: a private one (dbus-daemon) with a stand-in service
// that answers GetManagedObjects as UDisks2 does, so the answer is marshalled and read back as
// the program reads the system bus's.

#include "app/UdisksDrives.h"

#include <QByteArrayList>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace trelin::app {
namespace {

// The service takes this name on the private bus and answers for the tree below Root; the object
// paths in the test are built from the same Root.
const QString Service = QStringLiteral("org.freedesktop.UDisks2");
const QString Root = QStringLiteral("/org/freedesktop/UDisks2");

// The stand-in: one answer to GetManagedObjects, on its own thread so the program's blocking
// call on the test's thread gets it.
class FakeUdisks final : public QDBusVirtualObject {
public:
    explicit FakeUdisks(UdisksObjects objects) : m_objects(std::move(objects)) {}

    QString introspect(const QString&) const override { return {}; }
    // Runs on the thread the object was moved to. Returning false leaves the message unhandled,
    // and QtDBus then replies with an error itself.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("GetManagedObjects")) {
            return false;
        }
        ++calls;
        connection.send(message.createReply(QVariant::fromValue(m_objects)));
        return true;
    }

    // Atomic because the service's thread raises it while the test's thread reads it.
    std::atomic<int> calls{0};

private:
    UdisksObjects m_objects;
};

// Each test gets its own daemon, and its own service thread if it calls serve(). The service and
// the program's side use two separately named connections, "svc" and "client", so the call really
// travels through the daemon although both ends live in one process.
class PrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        // Without --nofork the daemon would detach and m_daemon could no longer kill it. The
        // address it prints on descriptor 1, its stdout, is the only way the test learns where to
        // connect.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        ASSERT_TRUE(m_daemon.waitForStarted(5000));
        // One wait may bring only part of the line, so the loop goes on until a whole line is
        // there. It also ends when a wait times out after five seconds or the daemon exits, and
        // the check for an empty address below catches a daemon that said nothing.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
        }
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon printed no address";
        // QtDBus can marshal these container types only once they are registered, so this comes
        // before any connection sends or reads them.
        qDBusRegisterMetaType<QByteArrayList>();
        qDBusRegisterMetaType<UdisksInterfaces>();
        qDBusRegisterMetaType<UdisksObjects>();
    }

    // GoogleTest runs this even when SetUp skipped or failed, so it must cope with a daemon that
    // never started and with a test that never called serve(), where m_service is null.
    void TearDown() override {
        if (m_service) {
            // The service's connection is dropped on its own thread while that thread's event loop
            // still runs. After quit() nobody would serve the queued call, and the blocking wait
            // would never end.
            QMetaObject::invokeMethod(
                m_service.get(), [] { QDBusConnection::disconnectFromBus(QStringLiteral("svc")); },
                Qt::BlockingQueuedConnection);
            m_thread.quit();
            m_thread.wait();
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    // Serves `objects` as UDisks2 from the service's own thread.
    FakeUdisks& serve(UdisksObjects objects) {
        m_fake = std::make_unique<FakeUdisks>(std::move(objects));
        m_service = std::make_unique<QObject>();
        // An object can be pushed only from the thread it lives in, so both are handed over here
        // by the test's thread. m_service does nothing itself; it is the address for calls that
        // must run on m_thread.
        m_service->moveToThread(&m_thread);
        m_fake->moveToThread(&m_thread);
        m_thread.start();
        bool ready = false;
        // Blocks until the lambda has run. That keeps the captured reference to `ready` valid and
        // makes sure the name is taken before the test sends its call.
        QMetaObject::invokeMethod(
            m_service.get(),
            [&] {
                auto bus = QDBusConnection::connectToBus(address, QStringLiteral("svc"));
                // SubPath gives the fake every call to Root and to the paths below it, so it needs
                // no registered object for each drive or block device.
                ready = bus.registerService(Service) &&
                        bus.registerVirtualObject(Root, m_fake.get(), QDBusConnection::SubPath);
            },
            Qt::BlockingQueuedConnection);
        EXPECT_TRUE(ready) << "the stand-in could not take the service's name";
        return *m_fake;
    }

    QDBusConnection client() {
        return QDBusConnection::connectToBus(address, QStringLiteral("client"));
    }

    QString address;

private:
    QProcess m_daemon;
    QThread m_thread;
    std::unique_ptr<FakeUdisks> m_fake;
    std::unique_ptr<QObject> m_service;
};

// One drive with one block device that is mounted twice must give two entries, in the order of the
// mount points.
TEST_F(PrivateBus, TheMountPointsAndLabelsComeThroughTheBus) {
    UdisksObjects objects;
    objects[QDBusObjectPath(Root + QStringLiteral("/drives/Stick"))] = {
        {QStringLiteral("org.freedesktop.UDisks2.Drive"),
         {{QStringLiteral("Removable"), true}, {QStringLiteral("MediaRemovable"), true}}}};
    // The byte strings carry explicit lengths so that the closing NUL is part of them, as UDisks2
    // sends it: "/dev/sdb1" has 9 characters and is given as 10, "/mnt/dua" has 8 and is given as
    // 9. The newline in the first mount point is part of its name.
    objects[QDBusObjectPath(Root + QStringLiteral("/block_devices/sdb1"))] = {
        {QStringLiteral("org.freedesktop.UDisks2.Block"),
         {{QStringLiteral("Drive"),
           QVariant::fromValue(QDBusObjectPath(Root + QStringLiteral("/drives/Stick")))},
          {QStringLiteral("Device"), QByteArray("/dev/sdb1", 10)},
          {QStringLiteral("IdLabel"), QStringLiteral("FLASHDISK")}}},
        {QStringLiteral("org.freedesktop.UDisks2.Filesystem"),
         {{QStringLiteral("MountPoints"),
           QVariant::fromValue(QByteArrayList{QByteArray("/media/user/FLASH DISK\n", 24),
                                              QByteArray("/mnt/dua", 9)})}}}};
    FakeUdisks& fake = serve(objects);

    const auto drives = udisksRemovableDrives(client(), 5000);

    ASSERT_TRUE(drives.has_value());
    EXPECT_EQ(fake.calls.load(), 1);
    ASSERT_EQ(drives->size(), 2u);
    // The closing NUL is gone but the newline stays: only the terminator may be cut, or the path
    // would name another folder. The device has likewise lost its "/dev/" prefix.
    EXPECT_EQ((*drives)[0].mountPoint, "/media/user/FLASH DISK\n");
    EXPECT_EQ((*drives)[0].label, "FLASHDISK");
    EXPECT_EQ((*drives)[0].device, "sdb1");
    EXPECT_EQ((*drives)[1].mountPoint, "/mnt/dua");
}

// The bus is up but nobody owns the service's name, because serve() is not called. The result has
// no value at all, which callers can tell apart from an empty list of drives.
TEST_F(PrivateBus, WithoutTheServiceThereIsNoAnswerAndNothingIsStarted) {
    EXPECT_FALSE(udisksRemovableDrives(client(), 5000).has_value());
}

} // namespace
} // namespace trelin::app
