/*
 * Runs one list of guidance operations against two services: one that fails the calls and a
 * scripted fake. addEveryOperation() makes a row per name, call() turns the name back into a
 * method call, and the two data-driven tests judge the task that comes back. The remaining tests
 * use the services directly and check the logged error, the fake's call record, the values it
 * keeps and its subscriptions. Each test builds its own service, so no recorded call or planned
 * failure carries over.
 */
#include "platform/async.h"
#include "platform/fake_guidance.h"
#include "platform/guidance.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** Calls the operation of that name, with made-up arguments; the view's operations start with "view.". */
QCoro::Task<> call(GuidanceService &guidance, const QString &operation)
{
    if (operation.startsWith(u"view."_s)) {
        const std::shared_ptr<GuidanceViewController> view = guidance.viewController();
        // The prefix is five characters long, so "view.myLocation" becomes "myLocation". A view
        // name without a branch below falls through to the qFatal at the end.
        const QString name = operation.mid(5);
        // The location is dropped to get a plain Task<>. The lambda captures nothing and takes the
        // view as a parameter, because parameters are copied into the coroutine frame and keep the
        // view alive, while captures would die with the temporary lambda when this statement ends.
        if (name == u"myLocation")
            return [](std::shared_ptr<GuidanceViewController> v) -> QCoro::Task<> {
                (void)co_await v->myLocation();
            }(view);
        if (name == u"followMyLocation")
            return view->followMyLocation();
        if (name == u"stopFollowing")
            return view->stopFollowing();
        if (name == u"setMarkers")
            return view->setMarkers({GuidanceMarker{u"m1"_s, {48.1, 11.5}, {}, u"Stop"_s, {}}});
        if (name == u"showStationLayer")
            return view->showStationLayer(true);
        if (name == u"afterRoutePlanning")
            return view->afterRoutePlanning();
        if (name == u"addStopOverFromMarker")
            return view->addStopOverFromMarker(u"m1"_s);
    }
    // The service goes in by reference, so the caller has to keep it alive until the task has
    // finished. The same holds for the other lambdas below.
    if (operation == u"termsAccepted")
        return [](GuidanceService &g) -> QCoro::Task<> { (void)co_await g.termsAccepted(); }(guidance);
    if (operation == u"showTermsDialog")
        return guidance.showTermsDialog(u"Disclaimer"_s, u"Company"_s);
    if (operation == u"initializeSession")
        return guidance.initializeSession();
    if (operation == u"setAudioGuidance")
        return guidance.setAudioGuidance(true);
    if (operation == u"setDestinations")
        return guidance.setDestinations(GuidanceDestinations{{GuidanceWaypoint{u"A"_s, {48.0, 11.0}, u"p1"_s}}, {}});
    if (operation == u"startGuidance")
        return guidance.startGuidance();
    if (operation == u"stopGuidance")
        return guidance.stopGuidance();
    if (operation == u"endGuidance")
        return guidance.endGuidance();
    if (operation == u"cleanup")
        return guidance.cleanup();
    if (operation == u"travelledRoute")
        return [](GuidanceService &g) -> QCoro::Task<> { (void)co_await g.travelledRoute(); }(guidance);
    if (operation == u"onNavInfo")
        return [](GuidanceService &g) -> QCoro::Task<> {
            // The subscription that comes back is dropped at once; only the outcome of the call
            // matters here.
            std::function<void(GuidanceNavInfo)> handler = [](GuidanceNavInfo) {};
            (void)co_await g.onNavInfo(std::move(handler));
        }(guidance);
    if (operation == u"registerMarkerImage")
        return [](GuidanceService &g) -> QCoro::Task<> {
            const QByteArray png("png");
            (void)co_await g.registerMarkerImage(png);
        }(guidance);
    if (operation == u"afterNavInfoSubscribed")
        return guidance.afterNavInfoSubscribed();
    if (operation == u"afterViewCreated")
        return guidance.afterViewCreated();
    if (operation == u"continueToNextDestination")
        return guidance.continueToNextDestination();
    if (operation == u"showRouteOverview")
        return guidance.showRouteOverview();
    // A row whose name has no branch stops the whole test program, so a misspelt name cannot pass
    // as a success.
    qFatal("unknown guidance operation %s", qPrintable(operation));
}

// The names have to match the branches of call() exactly: 16 for the service and 7 for its view. A
// new operation needs an entry in both places, since without a row here neither data-driven test
// would run it.
void addEveryOperation()
{
    QTest::addColumn<QString>("operation");
    for (const char *name :
         {"termsAccepted", "showTermsDialog", "initializeSession", "setAudioGuidance", "setDestinations",
          "startGuidance", "stopGuidance", "endGuidance", "cleanup", "travelledRoute", "onNavInfo",
          "registerMarkerImage", "afterNavInfoSubscribed", "afterViewCreated", "continueToNextDestination",
          "showRouteOverview", "view.myLocation", "view.followMyLocation", "view.stopFollowing", "view.setMarkers",
          "view.showStationLayer", "view.afterRoutePlanning", "view.addStopOverFromMarker"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

} // namespace

/** The guidance of a platform without one, and the scripted guidance the navigation tests drive. */
class GuidanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void unavailableGuidanceFailsEveryCallAtOnce_data() { addEveryOperation(); }
    void unavailableGuidanceFailsEveryCallAtOnce()
    {
        QFETCH(QString, operation);
        UnavailableGuidanceService guidance;
        // A QCoro task starts running when it is created, so the operations wrapped in a lambda
        // have also reached their failure by the time call() returns.
        QCoro::Task<> task = call(guidance, operation);
        // Finished when the call returns: nobody waits for a time-out.
        QVERIFY(task.isReady());
        // isReady() does not tell success from failure. The exception is kept in the task and
        // comes out when it is awaited.
        try {
            Test::await(std::move(task));
            QFAIL("the call succeeded");
        } catch (const GuidanceUnavailableError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), u"instance has not been set for the platform."_s);
        }
    }

    void unavailableCallNobodyAwaitsReachesTheZoneHandler()
    {
        // Created before the call, so that an error logged right away is caught as well.
        Test::LogCapture log;
        UnavailableGuidanceService guidance;
        fireAndForget(guidance.endGuidance()); // does not throw into the caller
        // The error may be logged after the call has returned, so this runs the event loop until
        // the count is 1 or the wait is over.
        QTRY_COMPARE(log.errorsStartingWith(u"Exception Zone Error: instance has not been set for the platform."_s), 1);
    }

    void fakeFailsOnlyTheNamedOperationAndRecordsIt_data() { addEveryOperation(); }
    void fakeFailsOnlyTheNamedOperationAndRecordsIt()
    {
        QFETCH(QString, operation);
        FakeGuidanceService guidance;
        // The view has its own set of failing names, without the prefix: "view.setMarkers" goes
        // into the view's set as "setMarkers". The call record keeps the full name.
        const bool onView = operation.startsWith(u"view."_s);
        (onView ? guidance.view()->failing : guidance.failing).insert(operation.mid(onView ? 5 : 0));
        QVERIFY_THROWS_EXCEPTION(FakeGuidanceError, Test::await(call(guidance, operation)));
        // A call that fails is recorded too, and exactly once.
        QCOMPARE(guidance.calls(), QStringList{operation});

        // The others still answer.
        const QString other = operation == u"cleanup" ? u"startGuidance"_s : u"cleanup"_s;
        // "cleanup" is the second call except in its own row, where "startGuidance" takes its
        // place, so the second call is never the one set to fail.
        Test::await(call(guidance, other));
        QCOMPARE(guidance.calls(), (QStringList{operation, other}));
    }

    void fakeRecordsCallsInOrderAndKeepsWhatItWasHanded()
    {
        FakeGuidanceService guidance;
        guidance.termsAnswer = false;
        QCOMPARE(Test::await(guidance.termsAccepted()), false);
        Test::await(guidance.setAudioGuidance(true));
        const GuidanceDestinations destinations{{GuidanceWaypoint{u"Lake"_s, {47.9, 11.3}, u"p2"_s}}, {}};
        Test::await(guidance.setDestinations(destinations));
        Test::await(guidance.startGuidance());
        // Read between start and stop, because the call record alone would not show that the state
        // changed.
        QVERIFY(guidance.guidanceRunning);
        const QList<GuidanceMarker> markers{GuidanceMarker{u"m"_s, {48.0, 11.0}, u"0"_s, u"Station"_s, {}}};
        Test::await(guidance.viewController()->setMarkers(markers));
        Test::await(guidance.stopGuidance());
        QVERIFY(!guidance.guidanceRunning);
        // Image ids are texts given out in the order of registration: "0" for the first picture,
        // "1" for the second.
        QCOMPARE(Test::await(guidance.registerMarkerImage(QByteArray("a"))), u"0"_s);
        QCOMPARE(Test::await(guidance.registerMarkerImage(QByteArray("b"))), u"1"_s);

        // Calls on the view land in the same record as those on the service, in the order they
        // were made.
        QCOMPARE(guidance.calls(),
                 (QStringList{u"termsAccepted"_s, u"setAudioGuidance"_s, u"setDestinations"_s, u"startGuidance"_s,
                              u"view.setMarkers"_s, u"stopGuidance"_s, u"registerMarkerImage"_s,
                              u"registerMarkerImage"_s}));
        QCOMPARE(guidance.audioGuidance, std::optional<bool>(true));
        QCOMPARE(guidance.destinations, std::optional<GuidanceDestinations>(destinations));
        QCOMPARE(guidance.view()->markers, markers);
        QCOMPARE(guidance.viewController(), guidance.viewController()); // one view for the whole fake
    }

    void fakeReplaysTheDriveToSubscribersUntilCancelled()
    {
        FakeGuidanceService guidance;
        guidance.drive = {{48.0, 11.0}, {48.01, 11.0}, {48.02, 11.0}};
        QList<int> first;
        QList<int> second;
        // The handlers write to the lists by reference. The lists are declared before the
        // subscriptions and so outlive them.
        std::shared_ptr<GuidanceSubscription> kept =
            Test::await(guidance.onNavInfo([&](GuidanceNavInfo event) { first.append(event.sequence); }));
        {
            const std::shared_ptr<GuidanceSubscription> dropped =
                Test::await(guidance.onNavInfo([&](GuidanceNavInfo event) { second.append(event.sequence); }));
            QCOMPARE(guidance.subscriberCount(), 2);
            guidance.driveTo(2);
            // driveTo(2) covers the first two of the three points, and the travelled route is
            // exactly that part.
            QCOMPARE(Test::await(guidance.travelledRoute()), guidance.drive.mid(0, 2));
        } // a subscription that goes is cancelled
        QCOMPARE(guidance.subscriberCount(), 1);
        guidance.driveTo(10); // beyond the drive: all of it
        QCOMPARE(Test::await(guidance.travelledRoute()), guidance.drive);
        kept->cancel();
        // Both subscriptions are gone by now, so this event must not show up in either list.
        guidance.emitNavInfo();
        // The numbers fit one event for each driveTo(): the first handler heard both, the second
        // was dropped after event 1.
        QCOMPARE(first, (QList<int>{1, 2}));
        QCOMPARE(second, QList<int>{1});
        QCOMPARE(guidance.subscriberCount(), 0);
    }
};

QTEST_MAIN(GuidanceTest)
#include "guidance_test.moc"
