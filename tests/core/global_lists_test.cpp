/*
 * Tests the global lists after a reset. The lists themselves start empty, but the current route,
 * car, trip log and configuration are default records rather than null pointers. The last test
 * fills some of this state, resets it and checks that new records took the place of the old ones.
 */
#include "core/global_data.h"
#include "core/global_lists.h"

#include "support/test_data.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace velumo {

class GlobalListsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }
    void init() { resetGlobalData(); }

    void startsEmptyWithDefaultCurrentRoute()
    {
        GlobalLists &lists = globalLists();
        QCOMPARE(&lists, &globalLists());
        QVERIFY(lists.calculatedRouteList.isEmpty());
        QVERIFY(lists.personalRouteList.isEmpty());
        QVERIFY(lists.currentRoute);
        QCOMPARE(lists.currentRoute->modelState, ModelState::empty);
        // An empty model state does not mean an empty route: the default one already has two
        // points.
        QCOMPARE(lists.currentRoute->routePoints.size(), 2);
    }

    void userRecordsStartEmptyWithDefaultCurrentRecords()
    {
        const GlobalLists &lists = globalLists();
        QVERIFY(lists.notificationList.isEmpty());
        QVERIFY(lists.carList.isEmpty());
        QVERIFY(lists.placeList.isEmpty());
        QVERIFY(lists.sharedPlaceList.isEmpty());
        QVERIFY(lists.triplogList.isEmpty());
        // The pointer is checked before its state is read, so a null record fails the test instead
        // of crashing it.
        QVERIFY(lists.currentCar && lists.currentCar->modelState == ModelState::empty);
        QVERIFY(lists.currentTriplog && lists.currentTriplog->modelState == ModelState::empty);
        QVERIFY(lists.currentRouteConfiguration);
        QCOMPARE(lists.currentRouteConfiguration->chargingProvider, QStringList{u"all"_s});
        QCOMPARE(lists.globalParameters.notificationsAccessTime, 10.0);
        // Compares against a freshly made value, and the next line pins down which class that
        // default carries.
        QCOMPARE(lists.shareSelection, ShareSelection{});
        QCOMPARE(lists.shareSelection.notificationClass, NotificationClass::unknown);
        QVERIFY(globalData().currentUser);
        QCOMPARE(globalData().currentUser->id, QString());
    }

    void resetGlobalDataEmptiesTheLists()
    {
        // The test keeps its own shared pointer, so the route has a second owner besides the list.
        auto route = std::make_shared<RouteData>();
        route->routeName = u"kept by a screen"_s;
        globalLists().personalRouteList = {route};
        globalLists().carList = {std::make_shared<CarData>()};
        globalLists().shareSelection = {NotificationClass::carShare, u"sender"_s, u"car-1"_s};
        // The user belongs to the global data and not to the lists, and the reset has to replace
        // both.
        globalData().currentUser->id = u"user-1"_s;
        // The ids are copied as text before the reset. Default records look alike otherwise, so a
        // changed id is what shows that a new record was made.
        const QString oldCurrentId = globalLists().currentRoute->id;
        const QString oldCarId = globalLists().currentCar->id;
        resetGlobalData();
        QVERIFY(globalLists().personalRouteList.isEmpty());
        QVERIFY(globalLists().carList.isEmpty());
        QCOMPARE(globalLists().shareSelection, ShareSelection{});
        QCOMPARE(globalData().currentUser->id, QString());
        QVERIFY(globalLists().currentRoute->id != oldCurrentId);
        QVERIFY(globalLists().currentCar->id != oldCarId);
        // A holder of a record keeps it alive after the lists were replaced.
        QCOMPARE(route->routeName, u"kept by a screen"_s);
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::GlobalListsTest)
#include "global_lists_test.moc"
