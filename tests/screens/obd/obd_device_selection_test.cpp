/*
 * Tests choosing an OBD adapter by running obdSelectAndConnect on a real ApplicationRoot, with a
 * fake scanner behind the manager. A test opens the screen with openSelection, which keeps the
 * running task in m_selection, feeds devices or failures to the scanner, then leaves or picks. It
 * ends the flow by awaiting takeSelection, so the task is finished before cleanup takes the
 * widgets down. The fake adapters record connects and commands, and the captured log shows what
 * became of the link.
 */
#include "core/global_data.h"
#include "obd/obd_ble_manager.h"
#include "screens/obd/obd_device_list.h"
#include "screens/obd/obd_device_selection_screen.h"
#include "support/await.h"
#include "support/fake_ble.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "ui/application_root.h"
#include "ui/icon_button.h"
#include "ui/scale_transition.h"
#include "ui/screen_stack.h"
#include "ui/ui_scale.h"

#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <optional>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

// Pass the clock for an adapter that will be connected; those only listed or left alone do
// without. The device gets a bare pointer, so the clock has to outlive it.
std::shared_ptr<Test::FakeElm327> adapter(const QString &name, const QString &remoteId,
                                          const Test::FakeClock *clock = nullptr)
{
    return std::make_shared<Test::FakeElm327>(name, remoteId, Test::FakeElm327::singleCharacteristicLayout(), clock);
}

} // namespace

/** The adapter selection on a real screen stack, offscreen, over a fake scanner: what the body shows
 *  while the scan runs, refreshing, leaving, and picking a device, which connects the run's link. */
class ObdDeviceSelectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void init()
    {
        resetGlobalData();
        // Shared with the manager: the test reports devices and failures through this pointer, and
        // the manager sees them.
        m_scanner = std::make_shared<Test::FakeBleScanner>();
        // The manager takes its delays from the same fake clock that the connecting adapters get.
        globalData().obdBleManager = std::make_shared<ObdBleManager>(m_scanner, m_clock.delay());
        m_log = std::make_unique<Test::LogCapture>();
        m_root = std::make_unique<ApplicationRoot>([] {
            auto *home = new QLabel(u"home"_s);
            // The name lets findChild below pick this label out from the others under the root.
            home->setObjectName(u"home"_s);
            return home;
        });
        m_root->resize(410, 900);
        m_root->show();
        // Row rectangles and mouse clicks need a window that is laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
        m_home = m_root->findChild<QLabel *>(u"home"_s);
    }

    void cleanup()
    {
        // The task goes first, as its frame may still refer to the screen and the home label. The
        // log outlives the root so that it is still there while the widgets are destroyed.
        m_selection.reset();
        m_root.reset();
        m_log.reset();
        m_scanner.reset();
        resetGlobalData();
    }

    void bodyFollowsTheScan_data()
    {
        QTest::addColumn<QStringList>("events"); // "find <name> <id>" (name "-" for none), "fail <text>", "start"
        QTest::addColumn<QString>("message");    // empty: the list is shown
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("subtitles");

        QTest::newRow("nothing-found-yet") << QStringList{} << u"Keine Geräte gefunden."_s << QStringList{}
                                           << QStringList{};
        // The "-" stands for a device without a name, whose title is then built from its id:
        // "Unbekanntes Gerät (AA:BB:CC:DD:EE:FF)".
        QTest::newRow("devices-in-the-order-found")
            << QStringList{u"find OBDII AA:BB:CC:DD:EE:01"_s, u"find - AA:BB:CC:DD:EE:FF"_s,
                           u"find Vgate 11:22:33:44:55:66"_s}
            << u""_s
            << QStringList{u"OBDII"_s, u"Unbekanntes Gerät (AA:BB:CC:DD:EE:FF)"_s, u"Vgate"_s}
            << QStringList{u"AA:BB:CC:DD:EE:01"_s, u"AA:BB:CC:DD:EE:FF"_s, u"11:22:33:44:55:66"_s};
        QTest::newRow("scan-fails") << QStringList{u"fail Cannot find valid Bluetooth adapter."_s}
                                    << u"Error: Cannot find valid Bluetooth adapter."_s << QStringList{}
                                    << QStringList{};
        QTest::newRow("failure-after-results-hides-them")
            << QStringList{u"find OBDII AA:BB:CC:DD:EE:01"_s, u"fail Bluetooth is off"_s}
            << u"Error: Bluetooth is off"_s << QStringList{} << QStringList{};
        // "start" clicks the refresh button. It has to clear the error as well, or the device
        // found afterwards would stay hidden.
        QTest::newRow("new-scan-after-a-failure")
            << QStringList{u"fail Bluetooth is off"_s, u"start"_s, u"find OBDII AA:BB:CC:DD:EE:01"_s} << u""_s
            << QStringList{u"OBDII"_s} << QStringList{u"AA:BB:CC:DD:EE:01"_s};
        QTest::newRow("name-is-plain-text") << QStringList{u"find <b>x</b> AA:BB:CC:DD:EE:01"_s} << u""_s
                                            << QStringList{u"<b>x</b>"_s} << QStringList{u"AA:BB:CC:DD:EE:01"_s};
    }

    void bodyFollowsTheScan()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, message);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, subtitles);

        ObdDeviceSelectionScreen *screen = openSelection();
        QCOMPARE(screen->titleLabel()->text(), u"Suche OBD Adapter..."_s);
        // Opening the screen is enough to start a scan, and it must start just one.
        QCOMPARE(m_scanner->calls, QStringList{u"start 10000"_s});
        for (const QString &event : events) {
            // Splitting at blanks turns "find - AA:BB:CC:DD:EE:FF" into three parts, so a device
            // name in the table must not contain a blank.
            const QStringList parts = event.split(u' ');
            if (parts[0] == u"find")
                m_scanner->find(adapter(parts[1] == u"-" ? QString() : parts[1], parts[2]));
            else if (parts[0] == u"fail")
                m_scanner->fail(event.mid(5));
            else
                QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
        }

        QListView *list = screen->deviceList();
        // List and message take turns: exactly one of them is visible, and an empty expected
        // message means the list.
        QCOMPARE(list->isVisible(), message.isEmpty());
        QCOMPARE(screen->messageLabel()->isVisible(), !message.isEmpty());
        if (!message.isEmpty()) {
            QCOMPARE(screen->messageLabel()->text(), message);
            QCOMPARE(screen->messageLabel()->textFormat(), Qt::PlainText);
        }
        QStringList shownTitles;
        QStringList shownSubtitles;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            shownTitles << list->model()->index(row, 0).data().toString();
            shownSubtitles << list->model()->index(row, 0).data(ObdDeviceListModel::RemoteIdRole).toString();
        }
        // Rows are compared only when the list shows. After a failure the model may still hold
        // devices, and the test asks only that they are hidden.
        if (message.isEmpty()) {
            QCOMPARE(shownTitles, titles);
            QCOMPARE(shownSubtitles, subtitles);
            // A row in the model is not yet a row on screen; the height shows that it was laid
            // out.
            QVERIFY(list->visualRect(list->model()->index(0, 0)).height() > 0);
        }
        leaveAndFinish(screen);
    }

    void refreshRestartsARunningScan()
    {
        ObdDeviceSelectionScreen *screen = openSelection();
        m_scanner->find(adapter(u"Old"_s, u"AA:BB:CC:DD:EE:01"_s));
        QCOMPARE(screen->deviceList()->model()->rowCount(), 1);

        QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
        // The running scan must be stopped before the new one starts, hence the "stop" between the
        // two starts.
        QCOMPARE(m_scanner->calls, (QStringList{u"start 10000"_s, u"stop"_s, u"start 10000"_s}));
        // The old result is gone as soon as the button is clicked, before the new scan has found
        // anything.
        QCOMPARE(screen->messageLabel()->text(), u"Keine Geräte gefunden."_s);
        m_scanner->find(adapter(u"New"_s, u"AA:BB:CC:DD:EE:02"_s));
        QCOMPARE(screen->deviceList()->model()->rowCount(), 1);
        QCOMPARE(screen->deviceList()->model()->index(0, 0).data().toString(), u"New"_s);
        leaveAndFinish(screen);
    }

    void leavingConnectsNothing_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("back-button") << false;
        QTest::newRow("escape-key") << true;
    }

    void leavingConnectsNothing()
    {
        QFETCH(bool, byEscape);
        ObdDeviceSelectionScreen *screen = openSelection();
        const auto device = adapter(u"OBDII"_s, u"AA:BB:CC:DD:EE:01"_s);
        m_scanner->find(device);
        // Drops what opening and scanning have logged, so the check for an empty log covers the
        // leaving alone.
        m_log->clear();
        if (byEscape)
            QTest::keyClick(screen, Qt::Key_Escape);
        else
            QTest::mouseClick(screen->backButton(), Qt::LeftButton);
        // The flow has to end without a pick as well; if it did not, this wait would never be
        // satisfied.
        Test::await(takeSelection());

        QCOMPARE(m_root->screens()->depth(), 1);
        QCOMPARE(device->connectCalls, 0);
        QVERIFY(!globalData().obdBleManager->device());
        QVERIFY(m_log->lines().isEmpty());
        QVERIFY(m_scanner->isScanning()); // a running scan ends by its time-out
    }

    void pickingADeviceConnectsTheLink_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("button") << false;
        QTest::newRow("enter-on-the-row") << true;
    }

    void pickingADeviceConnectsTheLink()
    {
        QFETCH(bool, byKeyboard);
        ObdDeviceSelectionScreen *screen = openSelection();
        // Found first, so it takes row 0 and the device to be chosen takes row 1. Connecting to
        // the wrong row would show in its connectCalls.
        const auto other = adapter(u"Other"_s, u"AA:BB:CC:DD:EE:01"_s, &m_clock);
        const auto chosen = adapter(u"OBDII"_s, u"AA:BB:CC:DD:EE:02"_s, &m_clock);
        m_scanner->find(other);
        m_scanner->find(chosen);
        // A renamed device keeps its row; the pick goes by the device, not by the row's place.
        m_scanner->find(other);
        if (byKeyboard) {
            // The list needs the focus and a current row before Return can pick anything.
            screen->deviceList()->setFocus();
            screen->deviceList()->setCurrentIndex(screen->deviceList()->model()->index(1, 0));
            QTest::keyClick(screen->deviceList(), Qt::Key_Return);
        } else {
            clickConnect(screen, 1);
        }
        Test::await(takeSelection());

        QCOMPARE(m_scanner->calls.last(), u"stop"_s);
        QCOMPARE(m_root->screens()->depth(), 1);
        QVERIFY(m_log->contains(u"debug: User selected: OBDII"_s));
        // The selection task may end while the link is still being set up, so this line is waited
        // for. Once it is there, the checks below need no waiting.
        QTRY_VERIFY(m_log->contains(u"debug: [ObdBleManager] Adapter Initialized."_s));
        QCOMPARE(globalData().obdBleManager->device(), std::shared_ptr<BleDevice>(chosen));
        // The order counts: ATZ resets the adapter and would undo any setting sent before it.
        QCOMPARE(chosen->commands(), (QStringList{u"ATZ"_s, u"ATE0"_s, u"ATH1"_s, u"ATSP6"_s}));
        QCOMPARE(other->connectCalls, 0);
    }

    void pickingWhileConnectedConnectsAgain()
    {
        const auto first = adapter(u"First"_s, u"AA:BB:CC:DD:EE:01"_s, &m_clock);
        // Connects through the manager without the screen, so that a link is already up when the
        // selection opens.
        Test::await(globalData().obdBleManager->connect(first));
        const auto second = adapter(u"Second"_s, u"AA:BB:CC:DD:EE:02"_s, &m_clock);

        ObdDeviceSelectionScreen *screen = openSelection();
        m_scanner->find(first);
        m_scanner->find(second);
        clickConnect(screen, 1);
        Test::await(takeSelection());

        QTRY_COMPARE(globalData().obdBleManager->device(), std::shared_ptr<BleDevice>(second));
        QTRY_COMPARE(second->commands(), (QStringList{u"ATZ"_s, u"ATE0"_s, u"ATH1"_s, u"ATSP6"_s}));
        // Still the one connect from the start of the test: the pick must not bring the old
        // adapter back.
        QCOMPARE(first->connectCalls, 1);
    }

    void failingConnectionShowsNothing()
    {
        ObdDeviceSelectionScreen *screen = openSelection();
        const auto device = adapter(u"OBDII"_s, u"AA:BB:CC:DD:EE:01"_s, &m_clock);
        // Makes the connect fail with this text, which must then turn up in both log lines below.
        device->failConnect = u"Device not found"_s;
        m_scanner->find(device);
        clickConnect(screen, 0);
        Test::await(takeSelection());

        // The failure arrives after the selection has ended, so it is waited for. The manager logs
        // a warning and passes the error on, and it ends up in the log as an uncaught one.
        QTRY_VERIFY(!m_log->errors().isEmpty());
        QVERIFY(m_log->contains(u"warning: [ObdBleManager] Connection Error: Device not found"_s));
        QVERIFY(m_log->errors().first().startsWith(u"Exception Zone Error: Device not found"_s));
        // Only the home screen is left, so the failure put no other screen on the stack.
        QCOMPARE(m_root->screens()->depth(), 1);
        // A failed attempt must leave no characteristic behind that later commands would be
        // written to.
        QVERIFY(!globalData().obdBleManager->writeCharacteristic());
    }

    void relaysItselfOutWhenTheScaleChanges()
    {
        ObdDeviceSelectionScreen *screen = openSelection();
        m_scanner->find(adapter(u"OBDII"_s, u"AA:BB:CC:DD:EE:01"_s));
        QListView *list = screen->deviceList();
        // Asks the view anew on each call, as a rectangle kept from before the resize would not
        // follow the change.
        const auto rowHeight = [list] { return list->visualRect(list->model()->index(0, 0)).height(); };
        const int glyphBefore = screen->refreshButton()->glyphSize();
        const int rowBefore = rowHeight();
        const int buttonBefore = screen->deviceDelegate()->buttonRect(list->visualRect(list->model()->index(0, 0))).height();

        m_root->resize(2000, 1200);
        // The new scale reaches the widgets only after the resize has been handled, so the sizes
        // are polled.
        QTRY_VERIFY(screen->refreshButton()->glyphSize() > glyphBefore);
        QCOMPARE(screen->backButton()->glyphSize(), screen->refreshButton()->glyphSize());
        QTRY_VERIFY(rowHeight() > rowBefore);
        QVERIFY(screen->deviceDelegate()->buttonRect(list->visualRect(list->model()->index(0, 0))).height() >
                buttonBefore);

        // Back to the size set in init: the glyph and the row must return to exactly their first
        // values, so nothing may build up from one change to the next.
        m_root->resize(410, 900);
        QTRY_COMPARE(screen->refreshButton()->glyphSize(), glyphBefore);
        QTRY_COMPARE(rowHeight(), rowBefore);
        leaveAndFinish(screen);
    }

private:
    /** Opens the selection as the settings tab's button does, and waits for the transition. */
    ObdDeviceSelectionScreen *openSelection()
    {
        // The coroutine runs at once up to its first suspension, by which time the screen has to
        // be on the stack, as top() is read right after.
        m_selection.emplace(obdSelectAndConnect(m_home));
        auto *screen = qobject_cast<ObdDeviceSelectionScreen *>(m_root->screens()->top());
        // Clicks are aimed by geometry, so the screen must have come to rest before a test uses
        // it.
        waitForTransition();
        return screen;
    }

    // Not a coroutine itself: it moves the task out and leaves the optional empty, so cleanup
    // finds nothing to drop. Call it once after each openSelection; there must be a task to take.
    QCoro::Task<> takeSelection()
    {
        QCoro::Task<> selection = std::move(*m_selection);
        m_selection.reset();
        return selection;
    }

    // For tests that are done with the screen without picking a device.
    void leaveAndFinish(ObdDeviceSelectionScreen *screen)
    {
        QTest::mouseClick(screen->backButton(), Qt::LeftButton);
        Test::await(takeSelection());
    }

    void clickConnect(ObdDeviceSelectionScreen *screen, int row)
    {
        QListView *list = screen->deviceList();
        const QRect rowRect = list->visualRect(list->model()->index(row, 0));
        // The button is drawn by the delegate and is no widget of its own, so the click goes to
        // the viewport, at the centre of the rectangle that the delegate gives for this row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, screen->deviceDelegate()->buttonRect(rowRect).center());
    }

    void waitForTransition()
    {
        ScaleTransitionLayer *layer = ScaleTransitionLayer::of(m_root->screens());
        // Checked first, because finished is not sent again for a transition that is already over
        // and the wait would run into its limit.
        if (layer->isRunning()) {
            QSignalSpy finished(layer, &ScaleTransitionLayer::finished);
            QVERIFY(finished.wait(kScaleTransitionMs * 10));
        }
    }

    // Declared first and so destroyed last, after whatever still points to it. It is not reset
    // between tests.
    Test::FakeClock m_clock;
    std::shared_ptr<Test::FakeBleScanner> m_scanner;
    std::unique_ptr<Test::LogCapture> m_log;
    std::unique_ptr<ApplicationRoot> m_root;
    // The root owns the label; the QPointer turns null by itself when cleanup destroys the root.
    QPointer<QLabel> m_home;
    // Holds the running flow between opening the screen and finishing it, and is empty otherwise.
    std::optional<QCoro::Task<>> m_selection;
};

QTEST_MAIN(ObdDeviceSelectionTest)
#include "obd_device_selection_test.moc"
