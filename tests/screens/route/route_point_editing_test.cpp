/*
 * Exercises the editing of a route's points without any screen: the point list, the type button of
 * a row, the name search, and saving and deleting a personal route. Short letter strings are
 * turned into routes and back, so a test states its input and its expected result in the same
 * notation. The tests for search and type button run an editor, a search and scripted dialog
 * answers together, with local servers answering the place and station requests. The save and
 * delete tests go through a signed-in table session and read the result back from the backend. The
 * servers start once for the class, while global data, keys, prepared answers and request logs are
 * set up again before each test, because many checks compare exact request counts.
 */
#include "screens/route/personal_route_edit_controller.h"
#include "screens/route/route_point_list_editor.h"
#include "screens/route/route_point_search.h"

#include "backend/api_keys.h"
#include "backend/table_test_support.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "poi/poi_clients.h"
#include "routing/personal_routes.h"
#include "standin/enbw_standin.h"
#include "standin/goingelectric_standin.h"
#include "standin/places_standin.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "ui/app_colors.h"

#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace velumo::standin;

namespace velumo {

namespace {

/** A route of the given types, one letter per point (S start, O stop-over, C charging stop, D
 *  destination, X destination with charging station, L current position); point j is named "p<j>". */
std::shared_ptr<RouteData> routeOf(const QString &types, ModelState state = ModelState::filled)
{
    // The letters are separated by spaces, and a letter outside S, O, C, D and X falls through to
    // the current position. Latitude rises by 0.1 per point, so "S O D" lies at 48.0, 48.1 and
    // 48.2, all at longitude 11.0. The list is cleared first so that the route holds exactly the
    // points asked for.
    auto route = std::make_shared<RouteData>();
    route->modelState = state;
    route->routePoints.clear();
    const QStringList letters = types.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype j = 0; j < letters.size(); ++j) {
        RoutePoint point;
        point.modelState = ModelState::filled;
        point.routePointName = u"p"_s + QString::number(j);
        point.routePointCoordinates = LatLng{48.0 + double(j) * 0.1, 11.0};
        const QChar c = letters[j].front();
        point.routePointType = c == u'S'   ? RoutePointType::start
                               : c == u'O' ? RoutePointType::stopover
                               : c == u'C' ? RoutePointType::chargingStation
                               : c == u'D' ? RoutePointType::destination
                               : c == u'X' ? RoutePointType::destinationWithChargingStation
                                           : RoutePointType::currentLocation;
        route->routePoints.append(point);
    }
    return route;
}

// The reverse of routeOf(), so a test can compare a whole route with one string. A point of type
// empty gives "E", which routeOf() has no letter for. The switch has no default, which lets the
// compiler warn when a new type is left out.
QString typesOf(const RouteData &route)
{
    QStringList letters;
    for (const RoutePoint &point : route.routePoints) {
        switch (point.routePointType) {
        case RoutePointType::start: letters << u"S"_s; break;
        case RoutePointType::stopover: letters << u"O"_s; break;
        case RoutePointType::chargingStation: letters << u"C"_s; break;
        case RoutePointType::destination: letters << u"D"_s; break;
        case RoutePointType::destinationWithChargingStation: letters << u"X"_s; break;
        case RoutePointType::currentLocation: letters << u"L"_s; break;
        case RoutePointType::empty: letters << u"E"_s; break;
        }
    }
    return letters.join(u' ');
}

// Pairs the name stored in each point with the text in its field, as "name/text". A field that did
// not move along with its point shows up as a mismatch such as "p1/p2", and a point without name
// and text gives a lone "/".
QString namesOf(const RoutePointListEditor &editor)
{
    QStringList names;
    for (int i = 0; i < editor.count(); ++i)
        names << editor.point(i).routePointName + u'/' + editor.field(i)->text();
    return names.join(u' ');
}

/** Answers the choices at once and records what it was offered. */
class ScriptedChoices : public RoutePointChoices {
public:
    // One entry per dialog opened, holding what was offered. An empty inner list is thus a dialog
    // without hits, while an empty outer list means that no dialog was opened.
    QList<QList<RoutePoint>> pointChoices;
    QList<QList<ChargingStation>> stationChoices;
    int pick = -1;                  ///< the entry chosen; -1: the dialog is closed
    std::function<void()> whileOpen; ///< runs while the dialog is open (the user goes on editing)

    // The order matters: the offer is recorded, then whileOpen changes the route, and the answer
    // comes last. The search therefore resumes with a choice made against a list that may have
    // changed since it asked. A pick beyond the offered points counts as closing the dialog.
    QCoro::Task<std::optional<RoutePoint>> chooseRoutePoint(QList<RoutePoint> points) override
    {
        pointChoices.append(points);
        if (whileOpen)
            whileOpen();
        if (pick < 0 || pick >= points.size())
            co_return std::nullopt;
        co_return points[pick];
    }
    // Follows the same pick rule as the point dialog but does not run whileOpen, so editing during
    // an open dialog can be simulated for route points alone.
    QCoro::Task<std::optional<ChargingStation>> chooseChargingStation(QList<ChargingStation> stations) override
    {
        stationChoices.append(stations);
        if (pick < 0 || pick >= stations.size())
            co_return std::nullopt;
        co_return stations[pick];
    }
};

// Stands in for the editor's window: it answers the delete question with `answer`, counts how
// often it was asked, and keeps the argument of each close request in order. An empty `closes`
// means the editor stayed open.
class RecordingView : public PersonalRouteEditView {
public:
    QList<bool> closes;
    bool answer = true;
    int questions = 0;
    QCoro::Task<bool> confirmDelete() override
    {
        ++questions;
        co_return answer;
    }
    void closeEditor(bool callOnClose) override { closes.append(callOnClose); }
};

// The name is also the start of the address. The type decides what a hit turns the point into: a
// preferredChargingStation makes it a charging stop, as editorSearchesAStationAfterAChargingHit()
// shows.
std::shared_ptr<PlaceData> savedPlace(const QString &name, PlaceType type = PlaceType::preferredLocation)
{
    auto place = std::make_shared<PlaceData>();
    place->name = name;
    place->shortAddress = name + u" 1, 86150 Augsburg"_s;
    place->location = LatLng{48.37, 10.9};
    place->placeType = type;
    return place;
}

// Builds the JSON of a place search with `count` hits. Hit i has the id "g<i>" and the name "Found
// <i>", so picking index 2 of three must give "Found 2". With no hits the answer is a bare "{}"
// without a places list.
QByteArray placesAnswer(int count)
{
    // Plain escaped strings: moc misreads raw strings that hold quotes.
    QByteArray places;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        places += (i ? "," : "") + QByteArray("{\"id\":\"g") + n + "\",\"formattedAddress\":\"Street " + n +
                  "\",\"location\":{\"latitude\":48.5,\"longitude\":11.2},\"displayName\":{\"text\":\"Found " +
                  n + "\"},\"googleMapsUri\":\"https://maps.example/" + n + "\"}";
    }
    return count == 0 ? QByteArray("{}") : "{\"places\":[" + places + "]}";
}

// Builds the JSON of a station search. The ids count up from 70001, so the first station is the
// "70001" in the data tables. Unlike placesAnswer(), zero stations still give a full answer with
// status "ok" and an empty list.
QByteArray stationsAnswer(int count)
{
    QByteArray locations;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        locations += (i ? "," : "") + QByteArray("{\"ge_id\":") + QByteArray::number(70001 + i) +
                     ",\"coordinates\":{\"lat\":48.1,\"lng\":11.0},\"address\":{\"city\":\"Munich\",\"street\":\"Road " +
                     n + "\"},\"chargepoints\":[{\"count\":2,\"power\":50,\"type\":\"CCS\"}],\"network\":\"EnBW\"," +
                     "\"operator\":\"Op " + n + "\"}";
    }
    return "{\"status\":\"ok\",\"chargelocations\":[" + locations + "]}";
}

} // namespace

class RoutePointEditingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_goingElectric.start();
        m_enbw.start();
        m_places.start();
        qputenv("VELUMO_GOINGELECTRIC_URL", m_goingElectric.url().toString().toUtf8());
        qputenv("VELUMO_ENBW_URL", m_enbw.url().toString().toUtf8());
        qputenv("VELUMO_PLACES_URL", m_places.url().toString().toUtf8());
        resetPoiClientsForTests();
    }
    void cleanupTestCase()
    {
        resetPoiClientsForTests();
        m_goingElectric.stop();
        m_enbw.stop();
        m_places.stop();
    }

    void init()
    {
        resetGlobalData();
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        apiKeyList() = {ApiKey{u"google-key"_s, Interfaces::google}, ApiKey{u"ge-key"_s, Interfaces::goingelectric},
                        ApiKey{u"enbw-key"_s, Interfaces::enbw}};
        // Without this, answers and requests of the previous test or data row would carry over,
        // and comparisons such as exactly one station request would depend on the order of the
        // tests.
        for (PoiStandin *standin : std::initializer_list<PoiStandin *>{&m_goingElectric, &m_enbw, &m_places}) {
            standin->clearRecordedAnswers();
            standin->server().clearRequestLog();
        }
        // No EnBW station around: the GoingElectric answer alone decides.
        enbw().serve(recordedAnswer(QString::fromLatin1(EnbwStandin::kStationsPath), "[]"));
    }

    // ---- the point list ------------------------------------------------------------------------------

    void pointListOperations_data()
    {
        // The target of a move is an insertion position counted before the point is taken out.
        // With four points, "move 0 4" therefore puts p0 at the end, and "move 1 3" with three
        // points makes p1 the last. Types follow the new position: the first point becomes the
        // start and the last the destination.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("types");
        QTest::addColumn<QString>("order");
        QTest::newRow("destination-to-top") << "S D" << "move 1 0" << "S D" << "p1 p0";
        QTest::newRow("start-to-the-end") << "S O C D" << "move 0 4" << "S C O D" << "p1 p2 p3 p0";
        // A charging stop that becomes last stays a charging point, as X. The way back is not
        // symmetrical: an X moved to the middle becomes a plain stop-over, as the row
        // "destination-with-station-to-middle" shows.
        QTest::newRow("charging-stop-last") << "S C D" << "move 1 3" << "S O X" << "p0 p2 p1";
        QTest::newRow("charging-stop-first-loses-type") << "S O C D" << "move 2 0" << "S O O D" << "p2 p0 p1 p3";
        QTest::newRow("destination-with-station-to-middle") << "S O X" << "move 2 1" << "S O D" << "p0 p2 p1";
        QTest::newRow("move-outside-does-nothing") << "S O D" << "move 1 9" << "S O D" << "p0 p1 p2";
        QTest::newRow("remove-middle") << "S O C D" << "remove 1" << "S C D" << "p0 p2 p3";
        // The first and last points cannot be removed even though two others would remain. Only
        // points between them may go.
        QTest::newRow("remove-first-refused") << "S O D" << "remove 0" << "S O D" << "p0 p1 p2";
        QTest::newRow("remove-last-refused") << "S O D" << "remove 2" << "S O D" << "p0 p1 p2";
        QTest::newRow("current-position-stays-first") << "L O D" << "remove 1" << "L D" << "p0 p2";
    }
    void pointListOperations()
    {
        QFETCH(QString, before);
        QFETCH(QString, operation);
        QFETCH(QString, types);
        QFETCH(QString, order);
        RoutePointListEditor editor(routeOf(before), true);
        // A remove has just one number, so words[2] may be read in the move branch alone.
        const QStringList words = operation.split(u' ');
        if (words[0] == u"move")
            editor.move(words[1].toInt(), words[2].toInt());
        else
            editor.remove(words[1].toInt());
        QCOMPARE(typesOf(*editor.route()), types);
        QStringList names;
        for (int i = 0; i < editor.count(); ++i) {
            names << editor.point(i).routePointName;
            QCOMPARE(editor.field(i)->text(), editor.point(i).routePointName); // the fields moved along
        }
        QCOMPARE(names.join(u' '), order);
    }

    // The new point goes in before the destination, so the destination moves from index 1 to 2 and
    // must take its field text along. The lone "/" in the expected string is the new point, with
    // neither name nor text.
    void addPointKeepsTheDestinationText()
    {
        RoutePointListEditor editor(routeOf(u"S D"_s), true);
        editor.addPoint();
        QCOMPARE(typesOf(*editor.route()), u"S O D"_s);
        QCOMPARE(namesOf(editor), u"p0/p0 / p1/p1"_s);
        QCOMPARE(editor.point(1).modelState, ModelState::empty);
        // The icon colour tells an empty point (white) from a filled one (green accent).
        QCOMPARE(editor.fieldIconColor(1), AppColors::white);
        QCOMPARE(editor.fieldIconColor(2), AppColors::greenAccent);
    }

    void labelsFollowTheRoute()
    {
        // The number in a label is the position after the start and runs across types: the
        // stop-over is 1 and the charging stop after it is 2, not 1 again.
        RoutePointListEditor stored(routeOf(u"S O C X"_s), true);
        QCOMPARE(stored.pointLabel(0), u"Start - p0"_s);
        QCOMPARE(stored.pointLabel(1), u"1. Stop over - p1"_s);
        QCOMPARE(stored.pointLabel(2), u"2. Chargingstations - p2"_s);
        QCOMPARE(stored.pointLabel(3), u"Destination with chargingstation - p3"_s);
        QCOMPARE(stored.fieldIcon(2), Icon::evStation);
        QCOMPARE(stored.fieldIcon(1), Icon::findReplace);

        // A route without stored points shows bare labels with no name attached. Adding a point
        // makes it index 1, which turns that row's label from "Destination" into the first
        // stop-over.
        RoutePointListEditor fresh(std::make_shared<RouteData>(), false);
        QCOMPARE(fresh.pointLabel(0), u"Start"_s);
        QCOMPARE(fresh.pointLabel(1), u"Destination"_s);
        QCOMPARE(fresh.field(0)->text(), QString());
        fresh.addPoint();
        QCOMPARE(fresh.pointLabel(1), u"1. Stop over"_s);

        // The current position has a fixed label. Its point is named "p0" here, yet the name is
        // not appended.
        RoutePointListEditor current(routeOf(u"L D"_s), true);
        QCOMPARE(current.pointLabel(0), u"Current position"_s);
        QCOMPARE(current.fieldIcon(0), Icon::crosshairsGps);
    }

    // ---- the type button -----------------------------------------------------------------------------

    void typeButtonByRow_data()
    {
        // `pick` stays at -1 in this test, so any dialog that opens is closed without a choice. A
        // single station is taken without asking, while two stations or none open a dialog. The
        // type changes in either case; closing the dialog merely leaves the station id empty.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("stations");
        QTest::addColumn<QString>("types");
        QTest::addColumn<int>("stationRequests");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<QString>("stationId");
        // The first row is switched to the current position and needs no station, hence no request
        // and no dialog although the server has one ready.
        QTest::newRow("first-current-position") << 0 << 1 << "L O D" << 0 << 0 << "";
        QTest::newRow("middle-one-station") << 1 << 1 << "S C D" << 1 << 0 << "70001";
        QTest::newRow("last-one-station") << 2 << 1 << "S O X" << 1 << 0 << "70001";
        QTest::newRow("last-two-stations-closed") << 2 << 2 << "S O X" << 1 << 1 << "";
        QTest::newRow("middle-no-station-closed") << 1 << 0 << "S C D" << 1 << 1 << "";
    }
    void typeButtonByRow()
    {
        QFETCH(int, row);
        QFETCH(int, stations);
        QFETCH(QString, types);
        QFETCH(int, stationRequests);
        QFETCH(int, dialogs);
        QFETCH(QString, stationId);
        goingElectric().serve(
            recordedAnswer(QString::fromLatin1(GoingElectricStandin::kChargePointsPath), stationsAnswer(stations)));
        RoutePointListEditor editor(routeOf(u"S O D"_s), true);
        ScriptedChoices choices;
        RoutePointSearch search(&editor, &choices, {});
        bool rebuilt = false;
        connect(&editor, &RoutePointListEditor::changed, this, [&rebuilt] { rebuilt = true; });
        // The button identifies its point by id, not by row, and the id is read before the tap.
        const QString id = editor.point(row).routePointId;

        Test::await(search.onRoutePointIconTap(id));
        QCOMPARE(typesOf(*editor.route()), types);
        QCOMPARE(goingElectric().server().requestLog().size(), stationRequests);
        QCOMPARE(choices.stationChoices.size(), dialogs);
        QCOMPARE(editor.point(row).chargingStationId, stationId);
        QCOMPARE(editor.field(row)->text(), u"p"_s + QString::number(row)); // the field keeps its text
        QVERIFY(rebuilt);
        // Name and field text part ways here: the point is now called "Current position" while its
        // field still reads "p0".
        if (row == 0) {
            QCOMPARE(editor.point(0).routePointName, u"Current position"_s);
            QCOMPARE(editor.point(0).modelState, ModelState::filled);
            QCOMPARE(editor.point(0).routePointCoordinates, (LatLng{48.0, 11.0})); // untouched
        }
    }

    // ---- the name search -----------------------------------------------------------------------------

    void searchFindsAPoint_data()
    {
        // Saved places come first, and a match there avoids the request to the place search. One
        // hit is taken at once; several hits open the dialog. An online search without hits also
        // opens it, with nothing to choose.
        QTest::addColumn<QStringList>("savedPlaces");
        QTest::addColumn<int>("googleHits");
        QTest::addColumn<int>("pick");
        QTest::addColumn<int>("placesRequests");
        QTest::addColumn<int>("dialogEntries"); ///< -1: no dialog
        QTest::addColumn<QString>("foundName");  ///< empty: the point is unchanged
        QTest::newRow("one-saved-place") << QStringList{u"Zugspitzblick"_s} << 0 << -1 << 0 << -1 << "Zugspitzblick";
        QTest::newRow("two-saved-places-choose-second")
            << QStringList{u"Zugspitzblick Nord"_s, u"Zugspitzblick Süd"_s} << 0 << 1 << 0 << 2
            << "Zugspitzblick Süd";
        QTest::newRow("google-one-hit") << QStringList{} << 1 << -1 << 1 << -1 << "Found 0";
        QTest::newRow("google-no-hit-empty-dialog") << QStringList{} << 0 << -1 << 1 << 0 << "";
        QTest::newRow("google-three-choose-third") << QStringList{} << 3 << 2 << 1 << 3 << "Found 2";
    }
    void searchFindsAPoint()
    {
        QFETCH(QStringList, savedPlaces);
        QFETCH(int, googleHits);
        QFETCH(int, pick);
        QFETCH(int, placesRequests);
        QFETCH(int, dialogEntries);
        QFETCH(QString, foundName);
        for (const QString &name : savedPlaces)
            globalLists().placeList.append(savedPlace(name));
        places().serve(recordedAnswer(QString::fromLatin1(PlacesStandin::kSearchPath), placesAnswer(googleHits)));
        RoutePointListEditor editor(routeOf(u"S O D"_s), true);
        ScriptedChoices choices;
        choices.pick = pick;
        RoutePointSearch search(&editor, &choices, {});

        // The term is lower case and just a part of names such as "Zugspitzblick Nord", so the
        // saved places have to match regardless of case and by substring.
        Test::await(search.searchRoutePoint(u"zugspitzblick"_s, editor.point(1).routePointId));
        QCOMPARE(places().server().requestLog().size(), placesRequests);
        // An expected value of 0 still means one dialog, just an empty one; -1 alone means that
        // none was opened.
        QCOMPARE(choices.pointChoices.size(), dialogEntries < 0 ? 0 : 1);
        if (dialogEntries >= 0)
            QCOMPARE(choices.pointChoices.first().size(), dialogEntries);
        const QString expected = foundName.isEmpty() ? u"p1"_s : foundName;
        QCOMPARE(editor.point(1).routePointName, expected);
        QCOMPARE(editor.field(1)->text(), expected);
        QCOMPARE(editor.point(0).routePointName, u"p0"_s);
        QCOMPARE(editor.point(2).routePointName, u"p2"_s);
        QCOMPARE(typesOf(*editor.route()), u"S O D"_s);
        QCOMPARE(goingElectric().server().requestLog().size(), 0); // no station search in planning
    }

    // An aborted connection must end the search with a logged error, not with an empty dialog or a
    // changed point.
    void droppedGoogleSearchLeavesThePoint()
    {
        places().server().addFault(Fault::dropped("POST", QString::fromLatin1(PlacesStandin::kSearchPath)));
        RoutePointListEditor editor(routeOf(u"S O D"_s), true);
        ScriptedChoices choices;
        RoutePointSearch search(&editor, &choices, {});
        Test::LogCapture log;
        bool ended = false;
        // The search is started without waiting, since its normal end is not expected. The
        // exception leaves searchAndMark() before it sets the flag, so `ended` staying false shows
        // that the failure was not swallowed on the way. The log capture is in place before the
        // start so that the message cannot be missed.
        fireAndForget(searchAndMark(search, editor.point(1).routePointId, ended));
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(u"Exception Zone Error:"_s), 30000);
        QVERIFY(!ended);
        QVERIFY(choices.pointChoices.isEmpty());
        QCOMPARE(editor.point(1).routePointName, u"p1"_s);
        QCOMPARE(editor.field(1)->text(), u"p1"_s);
    }

    // The result belongs to the id the search began with. After the removal p2 sits at index 1,
    // and a search that remembered the index would overwrite it.
    void pointRemovedDuringTheChoiceDropsTheResult()
    {
        globalLists().placeList = {savedPlace(u"Zugspitzblick Nord"_s), savedPlace(u"Zugspitzblick Süd"_s)};
        RoutePointListEditor editor(routeOf(u"S O O D"_s), true);
        ScriptedChoices choices;
        choices.pick = 0;
        choices.whileOpen = [&editor] { editor.remove(1); }; // the user swipes the row away meanwhile
        RoutePointSearch search(&editor, &choices, {});
        Test::await(search.searchRoutePoint(u"zugspitzblick"_s, editor.point(1).routePointId));
        QCOMPARE(editor.count(), 3);
        QCOMPARE(namesOf(editor), u"p0/p0 p2/p2 p3/p3"_s);
    }

    // The counterpart to the removal: the id still exists, so the choice is applied wherever the
    // point is now. The target 3 is counted before p1 is taken out, so p1 lands at index 2,
    // between p2 and p3.
    void pointMovedDuringTheChoiceGetsTheResult()
    {
        globalLists().placeList = {savedPlace(u"Zugspitzblick Nord"_s), savedPlace(u"Zugspitzblick Süd"_s)};
        RoutePointListEditor editor(routeOf(u"S O O D"_s), true);
        ScriptedChoices choices;
        choices.pick = 1;
        choices.whileOpen = [&editor] { editor.move(1, 3); }; // p1 moves behind p2
        RoutePointSearch search(&editor, &choices, {});
        Test::await(search.searchRoutePoint(u"zugspitzblick"_s, editor.point(1).routePointId));
        QCOMPARE(namesOf(editor), u"p0/p0 p2/p2 Zugspitzblick Süd/Zugspitzblick Süd p3/p3"_s);
    }

    // The saved charging place turns the point into a charging stop in both rows. The option
    // decides whether a station is then looked up as well: with it the single station's id 70001
    // is stored, without it the id stays empty and no request goes out.
    void editorSearchesAStationAfterAChargingHit_data()
    {
        QTest::addColumn<bool>("stationSearchAfterHit");
        QTest::addColumn<int>("stationRequests");
        QTest::addColumn<QString>("stationId");
        QTest::newRow("personal-route-editor") << true << 1 << "70001";
        QTest::newRow("route-planning") << false << 0 << "";
    }
    void editorSearchesAStationAfterAChargingHit()
    {
        QFETCH(bool, stationSearchAfterHit);
        QFETCH(int, stationRequests);
        QFETCH(QString, stationId);
        globalLists().placeList = {savedPlace(u"Ladepark Zugspitzblick"_s, PlaceType::preferredChargingStation)};
        goingElectric().serve(
            recordedAnswer(QString::fromLatin1(GoingElectricStandin::kChargePointsPath), stationsAnswer(1)));
        RoutePointListEditor editor(routeOf(u"S O D"_s), true);
        ScriptedChoices choices;
        RoutePointSearch search(&editor, &choices, {.stationSearchAfterHit = stationSearchAfterHit});
        Test::await(search.searchRoutePoint(u"Zugspitzblick"_s, editor.point(1).routePointId));
        QCOMPARE(typesOf(*editor.route()), u"S C D"_s);
        QCOMPARE(goingElectric().server().requestLog().size(), stationRequests);
        QCOMPARE(editor.point(1).chargingStationId, stationId);
        QVERIFY(places().server().requestLog().isEmpty());
    }

    // ---- the personal-route editor against the backend stand-in ------------------------------------

    void editorSavesAndTheRouteComesBack()
    {
        Test::TableSession session;
        session.signInAs(session.fixture.newUser(u"editor"_s));
        RecordingView view;
        ScriptedChoices choices;
        // The state empty is what makes the controller treat the route as new; the same points
        // with state filled would be an existing route.
        auto route = routeOf(u"L C D"_s, ModelState::empty);
        PersonalRouteEditController controller(route, view, choices);
        QVERIFY(controller.isNewRoute());
        controller.name().setText(u"Commute"_s);
        controller.remarks().setText(u"via the charging park"_s);
        // Text typed over the current position must not become its name: the loaded route still
        // says "Current position". The destination's text is taken over as "Augsburg", and the
        // untouched middle field keeps "p1".
        controller.editor().field(0)->setText(u"typed over the start"_s);
        controller.editor().field(2)->setText(u"Augsburg"_s);
        controller.setColor(QColor::fromRgba(0xFF112233));
        // Clears the requests made so far, so that the three answered point requests awaited below
        // belong to this save.
        session.clearRequests();
        controller.save();
        // The editor closes within save(), before the test has given the event loop a chance to
        // run, so closing does not depend on the backend's answer.
        QCOMPARE(view.closes, QList<bool>{true});
        QCOMPARE(globalLists().personalRouteList.size(), 1); // there before the backend answered
        QCOMPARE(globalLists().personalRouteList.first(), route);

        // Nobody awaits the save: it is over once the last of the three points is stored.
        QTRY_COMPARE_WITH_TIMEOUT(session.answeredRequests(u"POST personalRoutesPoints"_s), 3, 30000);
        const QList<RouteData> loaded = Test::await(databaseBackend().personalRoutesLoad());
        QCOMPARE(loaded.size(), 1);
        const RouteData &back = loaded.first();
        QCOMPARE(back.id, route->id);
        QCOMPARE(back.routeName, u"Commute"_s);
        QCOMPARE(back.routeDescription, u"via the charging park"_s);
        QCOMPARE(back.routeCardColor.argb, 0xFF112233u);
        QCOMPARE(typesOf(back), u"L C D"_s);
        QCOMPARE(back.routePoints[0].routePointName, u"Current position"_s);
        QCOMPARE(back.routePoints[1].routePointName, u"p1"_s);
        QCOMPARE(back.routePoints[2].routePointName, u"Augsburg"_s);
        // The saved route has left the state empty, so it no longer counts as new.
        QCOMPARE(route->modelState, ModelState::filled);
    }

    // Both saves work on the same route object, which is changed in between, and the second starts
    // before the first has been awaited. Mixed requests could leave points of both versions
    // behind. Removing index 1 turns "S O C D" into "S C D", and that must be the whole stored
    // result.
    void savesOfOneRouteDoNotInterleave()
    {
        Test::TableSession session;
        session.signInAs(session.fixture.newUser(u"twice"_s));
        auto route = routeOf(u"S O C D"_s);
        route->routeName = u"first"_s;
        auto first = storePersonalRoute(route);
        route->routeName = u"second"_s;
        route->routePoints.removeAt(1);
        auto second = storePersonalRoute(route);
        Test::await(std::move(first));
        Test::await(std::move(second));
        const QList<RouteData> loaded = Test::await(databaseBackend().personalRoutesLoad());
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().routeName, u"second"_s);
        QCOMPARE(typesOf(loaded.first()), u"S C D"_s); // the points of the second save, once each
        QCOMPARE(globalLists().personalRouteList.size(), 1);
    }

    // `closes` holds the argument expected for each close: true after a confirmed delete, false
    // when a new route is dropped, and no entry after a cancel, where the editor stays open.
    void deleteRemovesHeaderAndPoints_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QList<bool>>("closes");
        QTest::addColumn<int>("routesLeft");
        QTest::newRow("stored-yes") << true << true << 1 << QList<bool>{true} << 0;
        QTest::newRow("stored-cancel") << true << false << 1 << QList<bool>{} << 1;
        QTest::newRow("new-route-closes-without-question") << false << true << 0 << QList<bool>{false} << 0;
    }
    void deleteRemovesHeaderAndPoints()
    {
        QFETCH(bool, stored);
        QFETCH(bool, answer);
        QFETCH(int, questions);
        QFETCH(QList<bool>, closes);
        QFETCH(int, routesLeft);
        Test::TableSession session;
        const Test::UserSession user = session.fixture.newUser(u"deleter"_s);
        session.signInAs(user);
        auto route = routeOf(u"S O D"_s, stored ? ModelState::filled : ModelState::empty);
        // Storing also enters the route in the global list, which is why one route is expected
        // there after a cancel.
        if (stored)
            Test::await(storePersonalRoute(route));
        // Removes the requests of the setup, so the check for no requests at all covers
        // deleteRoute() alone.
        session.clearRequests();
        RecordingView view;
        view.answer = answer;
        ScriptedChoices choices;
        PersonalRouteEditController controller(route, view, choices);
        Test::await(controller.deleteRoute());
        QCOMPARE(view.questions, questions);
        QCOMPARE(view.closes, closes);
        QCOMPARE(globalLists().personalRouteList.size(), routesLeft);
        // Counts the rows in the database itself, past the client code under test. The table name
        // is inserted into the text because SQL cannot bind an identifier as a parameter; the
        // route id is bound as $1.
        const auto count = [&](const char *table) {
            return session.fixture.sqlRows(u"SELECT count(*) AS n FROM public.\"%1\" WHERE id = $1"_s
                                               .arg(QString::fromLatin1(table)),
                                           {route->id})[0]["n"]
                .get<int>();
        };
        QCOMPARE(count("personalRoutesHeader"), routesLeft);
        // The route has three points, so a cancel leaves 3 rows and a delete 0. Leftover points
        // without a header would show here.
        QCOMPARE(count("personalRoutesPoints"), routesLeft * 3);
        if (!stored)
            QVERIFY(session.requestLines().isEmpty());
    }

private:
    // `search` and `ended` are references and must outlive the coroutine, while the id and the
    // name live in its own frame and stay valid across the suspension. The name matches no saved
    // place, so the search has to go online.
    static QCoro::Task<> searchAndMark(RoutePointSearch &search, QString id, bool &ended)
    {
        const QString name = u"nowhere"_s;
        co_await search.searchRoutePoint(name, std::move(id));
        ended = true;
    }
    PoiStandin &places() { return m_places; }
    PoiStandin &goingElectric() { return m_goingElectric; }
    PoiStandin &enbw() { return m_enbw; }

    GoingElectricStandin m_goingElectric{QStringList{u"ge-key"_s}};
    EnbwStandin m_enbw{QStringList{u"enbw-key"_s}};
    PlacesStandin m_places{QStringList{u"google-key"_s}};
};

} // namespace velumo

// Supplies the main function with the Qt application whose event loop the awaited requests need.
// The moc output is included afterwards because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(velumo::RoutePointEditingTest)
#include "route_point_editing_test.moc"
