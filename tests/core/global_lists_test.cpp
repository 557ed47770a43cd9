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
        QCOMPARE(lists.currentRoute->routePoints.size(), 2);
    }

    void resetGlobalDataEmptiesTheLists()
    {
        auto route = std::make_shared<RouteData>();
        route->routeName = u"kept by a screen"_s;
        globalLists().personalRouteList = {route};
        const QString oldCurrentId = globalLists().currentRoute->id;
        resetGlobalData();
        QVERIFY(globalLists().personalRouteList.isEmpty());
        QVERIFY(globalLists().currentRoute->id != oldCurrentId);
        // A holder of a record keeps it alive after the lists were replaced.
        QCOMPARE(route->routeName, u"kept by a screen"_s);
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::GlobalListsTest)
#include "global_lists_test.moc"
