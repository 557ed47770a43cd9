/*
 * Tests the state in which a reset leaves the global data: one shared object whose services exist
 * but are idle, and no preferences store yet. init() resets the object before each test, and the
 * preferences test depends on that, because a store can be set only once between resets.
 */
#include "core/global_data.h"
#include "obd/obd_ble_manager.h"
#include "support/test_data.h"

#include <QtTest>

#include <stdexcept>

using namespace velumo;
using namespace Qt::StringLiterals;

class GlobalDataTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }
    void init() { resetGlobalData(); }

    void isOneObjectWithItsServices()
    {
        GlobalData &first = globalData();
        GlobalData &second = globalData();
        QCOMPARE(&first, &second);
        QVERIFY(first.logger);
        // Both references must lead to the same logger, so the raw addresses are compared.
        QCOMPARE(first.logger.get(), second.logger.get());
        QCOMPARE(first.currentPosition, GeoPosition{});
        QVERIFY(!first.obdActive);
        // The OBD link exists from the start, unconnected, and its scanner has touched no adapter yet.
        QVERIFY(first.obdBleManager);
        QVERIFY(!first.obdBleManager->device());
        QVERIFY(!first.obdBleManager->writeCharacteristic());
        QVERIFY(first.obdBleManager->receiveBuffer().isEmpty());
        // An optional without a value, as no adapter has been recognised yet.
        QVERIFY(!first.obdBleManager->make());
        QVERIFY(first.obdBleManager->scanner());
        QVERIFY(!first.obdBleManager->scanner()->isScanning());
        QVERIFY(!first.hasUnreadNotifications);
        QVERIFY(first.userLastLoggedIn.isEmpty());
    }

    void preferencesAreSetOnce()
    {
        QVERIFY(!globalData().preferences());
        globalData().setPreferences(std::make_unique<MemoryPreferences>());
        QVERIFY(globalData().preferences());
        // The store is handed over with its ownership, and a second one is refused with a
        // logic_error instead of replacing the first.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, globalData().setPreferences(std::make_unique<MemoryPreferences>()));
    }

    void notificationTimerCanBeCancelledBeforeAnyPoll()
    {
        QTimer *timer = globalData().notificationTimer.get();
        QVERIFY(timer);
        QVERIFY(!timer->isActive());
        // Stopping a QTimer that is not running does nothing, so a cancel needs no check for an
        // earlier start.
        timer->stop();
        QVERIFY(!timer->isActive());
    }
};

QTEST_GUILESS_MAIN(GlobalDataTest)
#include "global_data_test.moc"
