/*
 * Drives a HomeScreen through mouse clicks, direct controller calls and window sizes, then
 * compares its pages, icons, overlay, log lines and poll timer with fixed expectations. What a
 * reload or a poll does is injected through HomeScreenServices: step() builds reload steps that
 * note their start in m_calls, and a OneShot can hold such a step open until the test fires it.
 * Screens are pushed onto a stack made anew for each test, and much is finished from the event
 * loop, so the tests wait on conditions and watch deletable objects through QPointer. The poll
 * timer and the unread flag live in globalData(), which is therefore reset before and after each
 * test.
 */
#include "app/home_screen.h"
#include "auth/local_http_server.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "platform/async.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "ui/application_root.h"
#include "ui/icon_button.h"
#include "ui/loading_overlay.h"
#include "ui/screen_stack.h"

#include <QStackedWidget>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** A reload step that records its name and may fail or wait for the test. */
QCoro::Task<> recordStep(QStringList *calls, QString name, bool fails, OneShot *gate)
{
    // Noted before the wait and before the failure, so the list shows which steps have started,
    // not which have ended well.
    calls->append(name);
    if (gate != nullptr)
        co_await gate->wait();
    if (fails)
        throw std::runtime_error("the backend answered 500");
}

// The step keeps plain pointers to the list and the gate, so both must outlive the run of the
// reload that uses it.
ReloadStep step(QStringList *calls, const QString &name, bool fails = false, OneShot *gate = nullptr)
{
    // Captures by value, because the step is called long after the arguments of step() are gone.
    // The name is copied again into the coroutine, which may still be suspended when the step
    // object has been destroyed.
    return ReloadStep{name, [=] { return recordStep(calls, name, fails, gate); }};
}

// Stands for a poll whose answer is there at once: it sets the global flag and ends without
// suspending.
QCoro::Task<> setUnread(bool unread)
{
    globalData().hasUnreadNotifications = unread;
    co_return;
}

// Goes through the whole stack instead of looking at the top, so that a home screen left
// underneath another one is found too. Widgets of other classes give null in the cast and are
// skipped.
QList<HomeScreen *> homeScreensOn(ScreenStack *stack)
{
    QList<HomeScreen *> result;
    for (int i = 0; i < stack->count(); ++i)
        if (auto *home = qobject_cast<HomeScreen *>(stack->widget(i)))
            result.append(home);
    return result;
}

} // namespace

/** The home screen on a real screen stack, offscreen: its pages and bar, the reload that replaces it,
 *  and the notification poll that each screen starts and stops for itself. */
class HomeScreenTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<ScreenStack> m_stack;
    // A member and not a local, since the steps hold a pointer to it and a step may run late in a
    // test.
    QStringList m_calls;

    // Passing {} as services gives a screen without injected reload steps or poll. The returned
    // pointer is only borrowed: the tests remove a screen through the stack and do not delete it
    // themselves.
    HomeScreen *open(HomeScreenServices services, HomePageFactory pages = defaultHomePages())
    {
        auto *home = new HomeScreen(std::move(services), std::move(pages));
        m_stack->push(home);
        return home;
    }

    /** Runs the home screen's reload and waits until the screen it replaced is gone. */
    HomeScreen *reloadAndWait(HomeScreen *home)
    {
        // The raw pointer dangles once the screen is deleted; the QPointer turns null then and can
        // be asked safely.
        const QPointer<HomeScreen> old(home);
        // The end of the reload does not mean that the old screen is deleted already, hence the
        // separate wait after it.
        Test::await(home->controller().reload());
        if (!QTest::qWaitFor([&] { return old.isNull(); }))
            return nullptr;
        const QList<HomeScreen *> screens = homeScreensOn(m_stack.get());
        // Null also when no home screen or more than one is left, so a caller's null check proves
        // that exactly one remains.
        return screens.size() == 1 ? screens.first() : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void init()
    {
        resetGlobalData();
        LocalHttpServer::resetForTests();
        m_calls.clear();
        m_stack = std::make_unique<ScreenStack>();
        m_stack->resize(410, 900);
        m_stack->show();
    }

    void cleanup()
    {
        // The stack goes before the global data is reset, because the poll timer of an open home
        // screen is the one kept in globalData().
        m_stack.reset();
        resetGlobalData();
        LocalHttpServer::resetForTests();
    }

    void barTapShowsThePageOnceAndBuildsItThen()
    {
        // The factory makes a widget for the cars page alone. For the map and the places it
        // returns null, and the home screen still has a page there, so null means that the screen
        // supplies its own.
        QList<HomePage> built;
        HomeScreen *home = open({}, [&built](HomePage page, HomeScreen &) -> QWidget * {
            built.append(page);
            return page == HomePage::cars ? new QWidget : nullptr;
        });
        // Opening asks the factory for the first page only; the other six wait until they are
        // shown.
        QCOMPARE(built, QList<HomePage>({HomePage::map}));
        // Seven tabs, in the order of the pages.
        const QList<Icon> tabs{Icon::mapOutline,         Icon::mapMarkerMultipleOutline, Icon::viewList,
                               Icon::starOutline,        Icon::carElectricOutline,       Icon::accountGroup,
                               Icon::cogOutline};
        QCOMPARE(home->barItems().size(), tabs.size());
        for (qsizetype i = 0; i < tabs.size(); ++i)
            QCOMPARE(home->barItems().at(i)->glyph(), tabs.at(i));
        QVERIFY(home->page(HomePage::map) != nullptr);
        QVERIFY(home->page(HomePage::cars) == nullptr);

        QSignalSpy changes(&home->controller(), &HomeScreenController::stateChanged);
        // Bar items count from 0 in page order, so item 4 is the fifth tab, the cars.
        QTest::mouseClick(home->barItems().at(4), Qt::LeftButton);
        QCOMPARE(home->controller().state().currentIndex, 4);
        QCOMPARE(home->shownPage(), 4);
        QVERIFY(home->page(HomePage::cars) != nullptr);
        QCOMPARE(home->barItems().at(4)->currentColor(), QColor::fromRgba(0xFFFFC107));
        QCOMPARE(home->barItems().at(4)->glyphSize(), 32);
        QCOMPARE(home->barItems().at(0)->currentColor(), QColor(Qt::white));
        QCOMPARE(home->barItems().at(0)->glyphSize(), 30);
        QCOMPARE(changes.count(), 1);

        QTest::mouseClick(home->barItems().at(4), Qt::LeftButton); // the shown page: nothing
        QCOMPARE(changes.count(), 1);
        // The second tap did not ask the factory again: a page is built once and then kept.
        QCOMPARE(built, QList<HomePage>({HomePage::map, HomePage::cars}));

        QVERIFY(home->controller().page(HomePage::places) == nullptr); // not built yet
        home->controller().showPlacesTab(); // as an accepted place share does
        QCOMPARE(home->shownPage(), 3);
        QVERIFY(home->page(HomePage::places) != nullptr);
        QCOMPARE(home->controller().page(HomePage::places), home->page(HomePage::places));
        QCOMPARE(home->page(HomePage::places)->objectName(), u"placesPage"_s); // an area still to come
    }

    void reloadFromPage4LeavesOneNewScreenWithOneLivePoll()
    {
        HomeScreenServices services;
        services.reloadSteps = {step(&m_calls, u"reloadGlobalParameters"_s), step(&m_calls, u"reloadCars"_s),
                                step(&m_calls, u"reloadRouteConfiguration"_s)};
        HomeScreen *first = open(services);
        // Watched through a QPointer, because the timer is expected to be destroyed with its
        // screen further down.
        const QPointer<QTimer> firstTimer = first->controller().pollTimer();
        QVERIFY(firstTimer);
        QCOMPARE(globalData().notificationTimer.get(), firstTimer.data());
        QVERIFY(firstTimer->isActive());
        QTest::mouseClick(first->barItems().at(4), Qt::LeftButton);
        QCOMPARE(first->shownPage(), 4);

        HomeScreen *second = reloadAndWait(first);
        QVERIFY(second != nullptr);
        QCOMPARE(m_calls, QStringList({u"reloadGlobalParameters"_s, u"reloadCars"_s, u"reloadRouteConfiguration"_s}));
        // The new screen starts on page 0 although the old one was left on page 4: the index is
        // not carried over.
        QCOMPARE(second->controller().state().currentIndex, 0);
        QCOMPARE(second->shownPage(), 0);
        QVERIFY(!second->overlayHost()->isOverlayShown());

        // The old screen went after the new one had started its poll, and left that poll running.
        QVERIFY(firstTimer.isNull());
        QTimer *live = globalData().notificationTimer.get();
        QCOMPARE(live, second->controller().pollTimer());
        QVERIFY(live->isActive());

        // And a reload of the new screen does the same once more.
        HomeScreen *third = reloadAndWait(second);
        QVERIFY(third != nullptr);
        QCOMPARE(globalData().notificationTimer.get(), third->controller().pollTimer());
        QVERIFY(globalData().notificationTimer->isActive());
    }

    void failingLoadIsLoggedTheRestRunAndTheOverlayGoes()
    {
        HomeScreenServices services;
        services.reloadSteps = {step(&m_calls, u"reloadCars"_s), step(&m_calls, u"reloadTriplogs"_s, true),
                                step(&m_calls, u"reloadRouteConfiguration"_s)};
        HomeScreen *home = open(services);
        // Starts as true so that the check below also fails if replaceRequested is never emitted.
        // The overlay has to be read during the signal, since the screen is gone once
        // reloadAndWait() returns.
        bool overlayShownAtTheEnd = true;
        connect(&home->controller(), &HomeScreenController::replaceRequested, this,
                [&] { overlayShownAtTheEnd = home->overlayHost()->isOverlayShown(); });
        Test::LogCapture log;

        QVERIFY(reloadAndWait(home) != nullptr);
        QCOMPARE(m_calls, QStringList({u"reloadCars"_s, u"reloadTriplogs"_s, u"reloadRouteConfiguration"_s}));
        QVERIFY(!overlayShownAtTheEnd);
        // The logged text joins the name of the failed step and the text of its exception.
        QVERIFY(log.contains(u"error: HomeScreen - reload: reloadTriplogs: the backend answered 500"_s));
    }

    void overlayCoversTheScreenWhileTheLoadsRun()
    {
        OneShot gate;
        HomeScreenServices services;
        services.reloadSteps = {step(&m_calls, u"reloadCars"_s, false, &gate)};
        HomeScreen *home = open(services);
        // The task runs at the call up to its first suspension, here the closed gate, so the
        // overlay and the loading flag can be checked without turning the event loop.
        QCoro::Task<> running = home->controller().reload();
        QVERIFY(home->overlayHost()->isOverlayShown());
        QVERIFY(home->controller().state().loading);
        // This await returns while the gate is still closed. If the second reload waited for the
        // first, the test would hang here, as the gate is fired only afterwards.
        Test::await(home->controller().reload()); // a second press meanwhile does nothing
        QCOMPARE(m_calls, QStringList({u"reloadCars"_s}));
        gate.fire();
        // Waits for the end, since the suspended step uses the local gate.
        Test::await(std::move(running));
    }

    void reloadEndingAfterTheScreenClosedOpensNothing_data()
    {
        // True lets the screen be deleted before the cars answer; false lets the answer arrive
        // while the screen is closed but still exists.
        QTest::addColumn<bool>("deletedBeforeTheAnswer");
        QTest::newRow("closed-and-gone") << true;
        QTest::newRow("closed-not-yet-deleted") << false;
    }
    void reloadEndingAfterTheScreenClosedOpensNothing()
    {
        QFETCH(bool, deletedBeforeTheAnswer);
        OneShot gate;
        HomeScreenServices services;
        // The places wait for the cars, so whether they start shows whether the run saw the screen go.
        ReloadStep places = step(&m_calls, u"reloadPlaces"_s);
        // Without this the places would not depend on the cars, and the number of calls would say
        // nothing about the run after the answer.
        places.after = QStringList{u"reloadCars"_s};
        services.reloadSteps = {step(&m_calls, u"reloadCars"_s, false, &gate), places};
        HomeScreen *home = open(services);
        const QPointer<HomeScreen> guard(home);
        // Kept, not handed off: the reload outlives its screen, and the test waits for its end.
        QCoro::Task<> running = home->controller().reload();

        m_stack->close(home); // the log-out closes the screen while the loads run
        if (deletedBeforeTheAnswer)
            QVERIFY(QTest::qWaitFor([&] { return guard.isNull(); }));
        gate.fire(); // the answer is resumed from the event loop
        if (!deletedBeforeTheAnswer) {
            // Only the answer, not the closed screen's deletion that is queued as well.
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
            QVERIFY(!guard.isNull());
        }
        Test::await(std::move(running));
        // In the second row the deletion was still queued until now; in the first the guard is
        // null already.
        QVERIFY(QTest::qWaitFor([&] { return guard.isNull(); }));

        QCOMPARE(m_stack->count(), 0);
        QCOMPARE(m_calls.first(), u"reloadCars"_s);
        // With the screen gone, the run stops after the cars: 1 call. With the screen closed but
        // alive, the places still start: 2 calls. In both cases the stack stays empty.
        QCOMPARE(m_calls.size(), deletedBeforeTheAnswer ? 1 : 2);
    }

    void unreadFlagShowsOnTheNotificationButtonAfterAPoll()
    {
        bool unread = true;
        HomeScreenServices services;
        // Captures the flag by reference, so setting it to false later changes what the next poll
        // reports.
        services.pollNotifications = [&unread](HomeScreenController &) { return setUnread(unread); };
        HomeScreen *home = open(services);
        QVERIFY(!home->notificationButton()->value());
        QCOMPARE(home->notificationButton()->glyph(), Icon::notificationsRead);

        // Polls directly instead of waiting for the timer, which keeps the test independent of the
        // period.
        Test::await(home->controller().pollOnce());
        QVERIFY(home->notificationButton()->value());
        QCOMPARE(home->notificationButton()->glyph(), Icon::notificationsUnread);
        QCOMPARE(home->notificationButton()->currentColor(), QColor::fromRgba(0xFFFFC107));

        unread = false;
        Test::await(home->controller().pollOnce());
        QCOMPARE(home->notificationButton()->glyph(), Icon::notificationsRead);
        QCOMPARE(home->notificationButton()->currentColor(), QColor(Qt::white));
    }

    void pollTicksWithThePeriodOfTheParameters_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("periodMs");
        // The fraction is cut, not rounded: 10.9 seconds become 10, so 10000 ms. Values below one
        // second, zero and negative ones included, give 1000 ms; an interval of 0 would make a
        // QTimer fire on every pass of the event loop.
        QTest::newRow("whole-seconds") << 10.9 << 10000;
        QTest::newRow("below-one-second") << 0.2 << 1000;
        QTest::newRow("zero") << 0.0 << 1000;
        QTest::newRow("negative") << -5.0 << 1000;
    }
    void pollTicksWithThePeriodOfTheParameters()
    {
        QFETCH(double, seconds);
        QFETCH(int, periodMs);
        // Set before the screen opens, as the interval is compared right after opening.
        globalLists().globalParameters.notificationsAccessTime = seconds;
        int ticks = 0;
        HomeScreenServices services;
        services.pollNotifications = [&ticks](HomeScreenController &) {
            ++ticks;
            return setUnread(false);
        };
        HomeScreen *home = open(services);
        QCOMPARE(home->controller().pollTimer()->interval(), periodMs);
        // Only the one-second rows wait for a tick; a period of 10 seconds would not fit into the
        // limit of 3000 ms.
        if (periodMs == 1000)
            QVERIFY(QTest::qWaitFor([&] { return ticks > 0; }, 3000)); // the timer's own tick
    }

    void resizingTheWindowResizesTheIconsOfTheShownScreen()
    {
        ApplicationRoot root([] { return new HomeScreen({}, [](HomePage, HomeScreen &) { return new QWidget; }); });
        root.resize(410, 900);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        auto *home = qobject_cast<HomeScreen *>(root.screens()->top());
        QVERIFY(home != nullptr);
        // Reads the sizes anew at each call, which lets QTRY_COMPARE repeat it until the resize
        // has arrived. The order is reload, notification, selected tab, unselected tab.
        const auto sizes = [home] {
            return QList<int>{home->reloadButton()->glyphSize(), home->notificationButton()->glyphSize(),
                              home->barItems().at(0)->glyphSize(), home->barItems().at(1)->glyphSize()};
        };
        QCOMPARE(sizes(), QList<int>({30, 30, 32, 30})); // the selected tab is a little larger
        // Taken at the small window size, as the base for the comparison after the bar has grown.
        const int barHeight = home->reloadButton()->parentWidget()->sizeHint().height();

        root.resize(2000, 1200); // icon factor 1.3
        // 30 times 1.3 is 39, and the selected tab's 32 times 1.3 is 41.6, rounded to 42.
        QTRY_COMPARE(sizes(), QList<int>({39, 39, 42, 39}));
        // The layouts follow: the buttons and the bar around them grow.
        QTRY_COMPARE(home->reloadButton()->width(), 39 + 16);
        QTRY_VERIFY(home->reloadButton()->parentWidget()->height() > barHeight);

        root.resize(410, 900);
        QTRY_COMPARE(sizes(), QList<int>({30, 30, 32, 30}));
    }

    void openingStopsTheRedirectServer()
    {
        LocalHttpServer::setPort(0);
        Test::await(LocalHttpServer::startLocalRedirectServer());
        // Without this check the wait at the end would also pass if the server had never started.
        QVERIFY(localRedirectServerRunning());
        open({});
        // The server may stop only after the opening has returned, so the test waits for it.
        QVERIFY(QTest::qWaitFor([] { return !localRedirectServerRunning(); }));
    }
};

QTEST_MAIN(HomeScreenTest)
#include "home_screen_test.moc"
