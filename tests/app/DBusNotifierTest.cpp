// The Linux notifier against a real bus: a dbus-daemon of the test's own, with a notification
// service of the test's own on it. What reaches the service is what a desktop gets; its
// ActionInvoked signal is what a desktop sends for a click.

#include "app/DBusNotifier.h"

#include "FakeNotificationService.h"

#include <QTest>
#include <gtest/gtest.h>

namespace trelin::testing {
namespace {

class DBusNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.running()) {
            GTEST_SKIP() << "no dbus-daemon";
        }
    }

    PrivateBus bus;
};

TEST_F(DBusNotifierTest, TheNoticeReachesTheServiceWithItsDefaultAction) {
    // A service that reads markup would read a folder's "<" and "&" as markup.
    const struct {
        bool bodyMarkup;
        QString body;
    } cases[] = {
        {false, QStringLiteral("1 gagal di '/data/<b>&amp'.")},
        {true, QStringLiteral("1 gagal di '/data/&lt;b&gt;&amp;amp'.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bodyMarkup);
        const QString suffix = c.bodyMarkup ? QStringLiteral("-markup") : QStringLiteral("-plain");
        FakeNotificationService service(bus.connect(QStringLiteral("service") + suffix),
                                        c.bodyMarkup);
        ASSERT_TRUE(service.registered());
        app::DBusNotifier notifier(bus.connect(QStringLiteral("client") + suffix));

        notifier.notify({QStringLiteral("Pemeriksaan selesai, 2 virus ditemukan."),
                         QStringLiteral("1 gagal di '/data/<b>&amp'.")},
                        [] {});

        ASSERT_TRUE(QTest::qWaitFor([&] { return !service.calls.empty(); }, 5000));
        const auto& call = service.calls.front();
        EXPECT_EQ(call.appName, QStringLiteral("Trelin Antivirus"));
        EXPECT_EQ(call.replacesId, 0U);
        EXPECT_EQ(call.summary, QStringLiteral("Pemeriksaan selesai, 2 virus ditemukan."));
        EXPECT_EQ(call.body, c.body);
        ASSERT_GE(call.actions.size(), 2);
        EXPECT_EQ(call.actions[0], QStringLiteral("default"));
        EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(),
                  QStringLiteral("example.trelin.Antivirus"));
        EXPECT_EQ(call.expireTimeout, -1);
    }
}

TEST_F(DBusNotifierTest, OnlyAClickOnItsOwnNoticeRunsItsClick) {
    FakeNotificationService service(bus.connect(QStringLiteral("service")), false);
    ASSERT_TRUE(service.registered());
    app::DBusNotifier notifier(bus.connect(QStringLiteral("client")));
    int clicks = 0;
    notifier.notify({QStringLiteral("1 virus telah dihapus..."), {}}, [&clicks] { ++clicks; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.calls.empty(); }, 5000));
    const uint id = service.calls.front().id;
    // The service answers the call before it sends any signal, and the bus keeps that order.
    QTest::qWait(50);

    // Another program's notice, and another action of ours, are not the click.
    service.click(id + 1);
    service.click(id, QStringLiteral("lain"));
    service.click(id);

    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks > 0; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(clicks, 1);
}

TEST_F(DBusNotifierTest, ANewNoticeTakesThePlaceOfTheOneBefore) {
    FakeNotificationService service(bus.connect(QStringLiteral("service")), false);
    ASSERT_TRUE(service.registered());
    app::DBusNotifier notifier(bus.connect(QStringLiteral("client")));
    notifier.notify({QStringLiteral("pertama"), {}}, [] {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.calls.empty(); }, 5000));
    QTest::qWait(50);

    notifier.notify({QStringLiteral("kedua"), {}}, [] {});

    ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls.size() == 2; }, 5000));
    EXPECT_EQ(service.calls[1].replacesId, service.calls[0].id);
}

TEST_F(DBusNotifierTest, WithoutAServiceNothingIsShownAndTheNextServiceGetsTheNextNotice) {
    app::DBusNotifier notifier(bus.connect(QStringLiteral("client")));
    bool clicked = false;
    notifier.notify({QStringLiteral("tak ada layanan"), {}}, [&clicked] { clicked = true; });
    // The bus answers the call to a missing service with an error.
    QTest::qWait(200);

    FakeNotificationService service(bus.connect(QStringLiteral("service")), false);
    ASSERT_TRUE(service.registered());
    notifier.notify({QStringLiteral("ada layanan"), {}}, [] {});

    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.calls.empty(); }, 5000));
    QTest::qWait(50);
    ASSERT_EQ(service.calls.size(), 1U) << "the notice without a service is not kept for later";
    EXPECT_EQ(service.calls[0].summary, QStringLiteral("ada layanan"));
    EXPECT_FALSE(clicked);
}

} // namespace
} // namespace trelin::testing
