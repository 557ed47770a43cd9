#include "platform/ble.h"
#include "support/test_data.h"

#include <QSignalSpy>
#include <QtTest>

using namespace velumo;
using namespace std::chrono_literals;

/** The system's scanner on the machine the tests run on. Build machines have no Bluetooth adapter:
 *  there the scan must end at once with the stack's error; where an adapter exists it must end by
 *  its time-out. Either way nothing waits for ever. */
class BleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void scanEndsWithItsErrorOrItsTimeout()
    {
        const std::shared_ptr<BleScanner> scanner = makeSystemBleScanner();
        QVERIFY(!scanner->isScanning());
        QSignalSpy failed(scanner.get(), &BleScanner::scanFailed);
        QSignalSpy changed(scanner.get(), &BleScanner::resultsChanged);
        scanner->startScan(500ms);
        QVERIFY(changed.size() >= 1); // the start clears the results
        if (!failed.isEmpty() || !scanner->lastError().isEmpty()) {
            QVERIFY(!scanner->lastError().isEmpty());
            QCOMPARE(failed.first().first().toString(), scanner->lastError());
            QVERIFY(!scanner->isScanning());
            QVERIFY(scanner->results().isEmpty());
            qInfo("no adapter: %s", qPrintable(scanner->lastError()));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!scanner->isScanning(), 10000);
        }
        // A second start and a stop are as safe.
        scanner->startScan(500ms);
        scanner->stopScan();
        QTRY_VERIFY_WITH_TIMEOUT(!scanner->isScanning(), 10000);
    }

    /** QtBluetooth lives in a feature module: without it a scan fails like one without an adapter. */
    void scanWithoutTheModuleFailsAtOnce()
    {
        const std::shared_ptr<BleScanner> scanner = makeSystemBleScanner(QStringLiteral("absent_bluetooth"));
        QSignalSpy failed(scanner.get(), &BleScanner::scanFailed);
        QSignalSpy changed(scanner.get(), &BleScanner::resultsChanged);
        for (int start = 1; start <= 2; ++start) {
            scanner->startScan(500ms);
            QCOMPARE(changed.size(), start);
            QCOMPARE(failed.size(), start);
            QVERIFY2(scanner->lastError().startsWith(QStringLiteral("The module absent_bluetooth is missing")),
                     qPrintable(scanner->lastError()));
            QVERIFY(!scanner->isScanning());
            QVERIFY(scanner->results().isEmpty());
        }
        scanner->stopScan();
    }
};

QTEST_GUILESS_MAIN(BleTest)
#include "ble_test.moc"
