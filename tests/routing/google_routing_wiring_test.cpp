#include "routing/routing_calculations_backend_google.h"

#include "backend/api_keys.h"
#include "backend/backend_client.h"
#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "standin/google_standin.h"

#include "support/app_log_in.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

/** The single routing client as the application uses it: the settings from the environment, the
 *  Google key loaded from the backend's key table at the log-in, the usage counter written to the
 *  backend with the access token of the session the log-in holds. */
class GoogleRoutingWiringTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Test::AppLogIn> m_logIn;
    std::unique_ptr<standin::GoogleStandin> m_google;

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_logIn = std::make_unique<Test::AppLogIn>(u"routing"_s);
        m_google = m_logIn->fixture().startGoogleStandin();
        resetRoutingCalculationsBackendGoogleForTests();
        resetGlobalData();
        m_logIn->logIn();
    }
    void cleanupTestCase()
    {
        resetRoutingCalculationsBackendGoogleForTests();
        m_logIn.reset();
        for (const char *name : {"VELUMO_ROUTES_URL", "VELUMO_ELEVATION_URL", "VELUMO_ROADS_URL"})
            qunsetenv(name);
        m_google.reset();
    }

    void calculatesCountsAndFetchesHeights()
    {
        RoutingCalculationsBackendGoogle &client = routingCalculationsBackendGoogle();
        QCOMPARE(&routingCalculationsBackendGoogle(), &client);

        auto route = std::make_shared<RouteData>();
        route->routePoints[0].routePointCoordinates = {48.13743, 11.57549};
        route->routePoints[1].routePointCoordinates = {47.42, 10.98}; // to the mountains
        RouteConfiguration configuration;
        configuration.moreThanOneRoute = true;
        Test::LogCapture log;
        Test::await(client.routingOverviewScreenCalculation(route, configuration));
        QCOMPARE(globalLists().calculatedRouteList.size(), 3);
        QCOMPARE(globalLists().currentRoute->routeState, RouteState::calculated);

        // The call was counted for the signed-in user, without the calculation waiting for it.
        auto &fixture = m_logIn->fixture();
        const QString counted =
            u"SELECT \"googleApiName\", \"count\" FROM public.\"googleApiCounter\" WHERE \"userId\" = $1"_s;
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.sqlRows(counted, {m_logIn->user().userId}).empty(), 10000);
        const auto rows = fixture.sqlRows(counted, {m_logIn->user().userId});
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows.at(0).at("googleApiName").get<std::string>(), std::string("routes"));

        const auto current = globalLists().currentRoute;
        Test::await(client.getElevationProfilForRoute(current));
        QVERIFY(current->elevationProfileHeights.size() > 100);
        QCOMPARE(current->elevationProfileHeights.size(), current->elevationProfileDistances.size());

        const GeoPosition snapped = Test::await(client.snapToRoad(GeoPosition{48.1, 11.5}));
        QCOMPARE(snapped, (GeoPosition{48.1, 11.5}));

        QVERIFY2(log.errors().isEmpty(), qPrintable(log.errors().join(u'\n')));
        QVERIFY(!log.contains(apiKeyFor(Interfaces::google)));
        QVERIFY(m_logIn->keysIntact());
        // Every request of the three services went with the key the log-in loaded, and was taken.
        const auto requests = m_google->server().requestLog();
        QVERIFY(requests.size() >= 3);
        for (const auto &request : requests)
            QCOMPARE(request.status, 200);
    }
};

QTEST_GUILESS_MAIN(GoogleRoutingWiringTest)
#include "google_routing_wiring_test.moc"
