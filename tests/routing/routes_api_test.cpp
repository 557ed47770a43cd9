/*
 * Checks both ends of a route calculation without sending anything: the JSON body and HTTP call
 * that are built, and the parsing of the answer. Request bodies are compared with golden files,
 * while answers come from data files or from JSON written into the tests. A parse result holds
 * either the routes or a failure, whose detail text names the JSON path of the bad value. The
 * refusal tests rely on that text to show which part was rejected.
 */
#include "routing/encoded_polyline.h"
#include "routing/routes_api_parser.h"
#include "routing/routes_api_request.h"

#include "support/test_data.h"

#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

// Indents by one space and ends with a newline, the form in which bodies are handed to the golden
// file check. ordered_json keeps keys in insertion order, so a changed order in the builder
// changes this text too.
QByteArray pretty(const nlohmann::ordered_json &json)
{
    const std::string text = json.dump(1) + "\n";
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Tests take a prefix of this list with first(), so a row's pointCount must not exceed 3. Changing
// a coordinate changes the bodies compared with the golden files.
const QList<LatLng> kThreePoints{{48.13743, 11.57549}, {48.14, 11.58}, {48.15, 11.59}};

} // namespace

// Needed for the table columns of these enum types. The lines stand after the unnamed namespace
// because the macro specialises a template of Qt and must be used at global scope.
Q_DECLARE_METATYPE(RouteCalculationForVehicle)
Q_DECLARE_METATYPE(RoutesTravelMode)

class RoutesApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void buildsRequestBody_data()
    {
        QTest::addColumn<QString>("golden");
        QTest::addColumn<int>("pointCount");
        QTest::addColumn<RoutesTravelMode>("mode");
        QTest::addColumn<bool>("alternatives");
        QTest::newRow("drive-three-points") << u"request-drive-three-points"_s << 3 << RoutesTravelMode::drive << false;
        QTest::newRow("drive-two-points-alternatives")
            << u"request-drive-two-points-alternatives"_s << 2 << RoutesTravelMode::drive << true;
        // A single point is accepted and serves as both ends of the route.
        QTest::newRow("one-point-is-origin-and-destination")
            << u"request-drive-one-point"_s << 1 << RoutesTravelMode::drive << false;
        QTest::newRow("bicycle-without-traffic-options")
            << u"request-bicycle-three-points"_s << 3 << RoutesTravelMode::bicycle << false;
    }
    void buildsRequestBody()
    {
        QFETCH(QString, golden);
        QFETCH(int, pointCount);
        QFETCH(RoutesTravelMode, mode);
        QFETCH(bool, alternatives);
        ComputeRoutesOptions options;
        options.travelMode = mode;
        options.computeAlternativeRoutes = alternatives;
        // Tied to the alternatives flag, so the two-point row is the one whose golden file covers
        // avoided tolls. A new row with alternatives switched on gets both options.
        options.avoidTolls = alternatives; // vary the modifiers too
        const auto body = computeRoutesBody(kThreePoints.first(pointCount), options);
        QVERIFY(Test::matchesGolden(u"google-routes/%1.json"_s.arg(golden), pretty(body)));
    }

    void choosesTravelMode_data()
    {
        QTest::addColumn<RouteCalculationForVehicle>("vehicle");
        QTest::addColumn<RoutesTravelMode>("mode");
        QTest::newRow("electric-car") << RouteCalculationForVehicle::electricCar << RoutesTravelMode::drive;
        QTest::newRow("refuel-car") << RouteCalculationForVehicle::refuelCar << RoutesTravelMode::drive;
        // Walking is calculated as driving; only the two bicycle kinds leave the drive mode.
        QTest::newRow("walking-drives") << RouteCalculationForVehicle::walking << RoutesTravelMode::drive;
        QTest::newRow("bike") << RouteCalculationForVehicle::bike << RoutesTravelMode::bicycle;
        QTest::newRow("electric-bike") << RouteCalculationForVehicle::electricBike << RoutesTravelMode::bicycle;
    }
    void choosesTravelMode()
    {
        QFETCH(RouteCalculationForVehicle, vehicle);
        QFETCH(RoutesTravelMode, mode);
        QCOMPARE(routesTravelModeFor(vehicle), mode);
    }

    // Inspects the finished call. The key has to travel in a header, and the check for a missing
    // query makes sure that it does not end up in the URL.
    void buildsCallWithKeyInHeaderOnly()
    {
        const auto body = computeRoutesBody(kThreePoints, {});
        const HttpCall call = buildComputeRoutesCall(QUrl(u"http://127.0.0.1:4711/"_s), u"K-123"_s, body);
        QCOMPARE(call.verb, QByteArray("POST"));
        // The base address ends in a slash, and the joined path must not double it.
        QCOMPARE(call.request.url().toString(), u"http://127.0.0.1:4711/directions/v2:computeRoutes"_s);
        QVERIFY(!call.request.url().hasQuery());
        QCOMPARE(call.request.rawHeader("X-Goog-Api-Key"), QByteArray("K-123"));
        QCOMPARE(call.request.rawHeader("Content-Type"), QByteArray("application/json"));
        // The star asks the service for all fields of the answer; without a field mask it refuses
        // the request.
        QCOMPARE(call.request.rawHeader("X-Goog-FieldMask"), QByteArray("*"));
        // Compares the parsed body, so the whitespace of the sent text does not matter.
        QCOMPARE(nlohmann::ordered_json::parse(call.body.toStdString()), body);
    }

    void readsTwoLegAnswer()
    {
        const auto parsed = parseComputeRoutesAnswer(Test::readData(u"google-routes/two-legs.in.json"_s));
        // The message argument may be evaluated even if the check passes, so failure() is asked
        // only when there is one.
        QVERIFY2(parsed.ok(), qPrintable(parsed.ok() ? QString() : parsed.failure().detail));
        QCOMPARE(parsed.value().size(), 1);
        const RoutesRoute &route = parsed.value().front();
        QVERIFY(route.routeToken.startsWith(u"CqMBCjsK"_s));
        QCOMPARE(route.distanceM, 1777.0);
        QCOMPARE(route.durationS, 150);
        QCOMPARE(route.line.size(), 5);
        QCOMPARE(route.legs.size(), 2);
        // Distances of legs and steps are whole metres, while the route's distance is a double. In
        // the same way a step's static duration is a double and the durations of route and leg are
        // whole seconds.
        QCOMPARE(route.legs[0].distanceM, 440);
        QCOMPARE(route.legs[0].durationS, 58);
        QCOMPARE(route.legs[1].line.size(), 3);
        const RoutesStep &turn = route.legs[0].steps[1];
        QCOMPARE(turn.instructions, u"Rechts abbiegen auf Dienerstraße-Das Ziel befindet sich auf der rechten Seite"_s);
        QCOMPARE(turn.maneuver, u"TURN_RIGHT"_s);
        QCOMPARE(turn.staticDurationS, 25.0);
        QCOMPARE(turn.distanceM, 185);
        QCOMPARE(turn.startLocation, (LatLng{48.139, 11.578}));
        const RoutesStep &last = route.legs[1].steps[1];
        // A step may come without an instruction or maneuver. Both are then empty strings, and the
        // answer is still accepted.
        QVERIFY(last.instructions.isEmpty());
        QVERIFY(last.maneuver.isEmpty());
    }

    void readsAlternativesInOrder()
    {
        const auto parsed = parseComputeRoutesAnswer(Test::readData(u"google-routes/four-alternatives.in.json"_s));
        QVERIFY(parsed.ok());
        QCOMPARE(parsed.value().size(), 4);
        // Index 2 has to be the third route of the file: the parser keeps the order of the service
        // and does not sort or merge alternatives.
        QCOMPARE(parsed.value()[2].routeToken, u"CqMBCjsKCQoBMRIECgIQARIuAlternativeTwo"_s);
        QVERIFY(parsed.value()[1].line != parsed.value()[2].line);
    }

    // Route token, distances, leg durations, static duration, maneuver and the second leg's steps
    // are all absent below. Each must read as zero or empty instead of refusing the answer. The
    // lines are present but empty, which is allowed, whereas a route with no line at all is
    // refused in refusesMistypedFields().
    void readsLeftOutZeroValues()
    {
        // The service leaves zero values and default enums out of its JSON.
        const QByteArray body =
            "{\"routes\":[{\"duration\":\"0s\",\"polyline\":{\"encodedPolyline\":\"\"},"
            "            "
            "\"legs\":[{\"polyline\":{\"encodedPolyline\":\"\"},\"steps\":[{\"polyline\":{\"encodedPolyline\":\"\"},"
            "            \"startLocation\":{\"latLng\":{\"latitude\":48.1,\"longitude\":11.5}},"
            "            "
            "\"navigationInstruction\":{\"instructions\":\"Weiter\"}}]},{\"polyline\":{\"encodedPolyline\":\"\"}}]}]}";
        const auto parsed = parseComputeRoutesAnswer(body);
        QVERIFY2(parsed.ok(), qPrintable(parsed.ok() ? QString() : parsed.failure().detail));
        const RoutesRoute &route = parsed.value().front();
        QVERIFY(route.routeToken.isEmpty());
        QCOMPARE(route.distanceM, 0.0);
        QCOMPARE(route.legs[0].distanceM, 0);
        QCOMPARE(route.legs[0].durationS, 0);
        QCOMPARE(route.legs[0].steps[0].distanceM, 0);
        QCOMPARE(route.legs[0].steps[0].staticDurationS, 0.0);
        QCOMPARE(route.legs[0].steps[0].maneuver, QString());
        QCOMPARE(route.legs[0].steps[0].instructions, u"Weiter"_s);
        QVERIFY(route.legs[1].steps.isEmpty());
    }

    void refusesBrokenAnswers_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("detail");
        QTest::newRow("not-json") << u"broken-not-json.txt"_s << u"not JSON"_s;
        QTest::newRow("no-route") << u"no-route.json"_s << u"no route"_s;
        // Valid JSON with an error in place of routes gives the same detail as an answer without a
        // route, so the text alone does not tell the two apart.
        QTest::newRow("error-body") << u"error-403.json"_s << u"no route"_s;
        // Indexes in the path count from zero, so this names the first step of the second leg.
        QTest::newRow("step-without-start-location")
            << u"broken-step-without-start-location.json"_s << u"routes[0].legs[1].steps[0].startLocation: missing"_s;
        QTest::newRow("static-duration-not-a-number")
            << u"broken-static-duration.json"_s << u"routes[0].legs[0].steps[1].staticDuration"_s;
        QTest::newRow("route-token-not-text") << u"broken-route-token-number.json"_s << u"routes[0].routeToken"_s;
    }
    void refusesBrokenAnswers()
    {
        QFETCH(QString, file);
        QFETCH(QString, detail);
        const auto parsed = parseComputeRoutesAnswer(Test::readData(u"google-routes/"_s + file));
        QVERIFY(!parsed.ok());
        // Looks for the expected text anywhere in the detail, so rows can give just the path or a
        // few words and the rest of the message may change.
        QVERIFY2(parsed.failure().detail.contains(detail), qPrintable(parsed.failure().detail));
    }

    /** A position off the globe anywhere in an alternative refuses the answer, as every other malformed
     *  part of it does: a route is not read without its line or a step. (The line decoder refuses
     *  points off the globe itself.) */
    void refusesPositionsOffTheGlobe_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("detail");
        // Encoded lines can contain a backslash, and the text goes into the JSON below without
        // escaping. Points for a new row must therefore encode without one, or the body fails as
        // broken JSON and not for its position.
        const auto line = [](QList<GeoPosition> points) { return QByteArray::fromStdString(encodePolyline(points)); };
        const QByteArray good = line({{48.1, 11.5}, {48.2, 11.6}});
        // Builds an answer with one route, one leg and one step. The leg's line is always the good
        // one, so a row can vary the route's line, the step's line or the step's start.
        const auto route = [&good](const QByteArray &routeLine, const QByteArray &stepLine, const QByteArray &start) {
            return "{\"routes\":[{\"polyline\":{\"encodedPolyline\":\"" + routeLine +
                   "\"},\"legs\":[{\"polyline\":{\"encodedPolyline\":\"" + good +
                   "\"},\"steps\":[{\"startLocation\":{\"latLng\":" + start + "},\"polyline\":{\"encodedPolyline\":\"" +
                   stepLine + "\"}}]}]}]}";
        };
        const QByteArray start = "{\"latitude\":48.1,\"longitude\":11.5}";
        // The control row: an empty detail means the answer must be accepted. It shows that the
        // template itself parses, so the other rows fail because of the one value they change.
        QTest::newRow("on-the-globe") << route(good, good, start) << QString();
        QTest::newRow("route-line-past-the-pole") << route(line({{48.1, 11.5}, {95.0, 11.5}}), good, start)
                                                  << u"routes[0].polyline.encodedPolyline: not an encoded polyline"_s;
        // Longitude 185 is refused, not wrapped round to -175.
        QTest::newRow("step-line-past-180")
            << route(good, line({{48.1, 179.9}, {48.1, 185.0}}), start)
            << u"routes[0].legs[0].steps[0].polyline.encodedPolyline: not an encoded polyline"_s;
        // A valid JSON number that fits a double, so it gets past the number parsing and has to be
        // stopped by the range check.
        QTest::newRow("step-start-latitude-1e300")
            << route(good, good, "{\"latitude\":1e300,\"longitude\":11.5}")
            << u"routes[0].legs[0].steps[0].startLocation.latLng: off the globe"_s;
        QTest::newRow("step-start-longitude-minus-1e17")
            << route(good, good, "{\"latitude\":48.1,\"longitude\":-1e17}")
            << u"routes[0].legs[0].steps[0].startLocation.latLng: off the globe"_s;
    }
    void refusesPositionsOffTheGlobe()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, detail);
        const auto parsed = parseComputeRoutesAnswer(body);
        // Returns early because failure() has nothing to report for an accepted answer.
        if (detail.isEmpty()) {
            QVERIFY2(parsed.ok(), qPrintable(parsed.ok() ? QString() : parsed.failure().detail));
            return;
        }
        QVERIFY(!parsed.ok());
        QCOMPARE(parsed.failure().kind, FailureKind::Parse);
        // Stricter than refusesBrokenAnswers(): the detail must begin with the path, so a failure
        // reported for another part of the answer does not pass.
        QVERIFY2(parsed.failure().detail.startsWith(detail), qPrintable(parsed.failure().detail));
    }

    void refusesMistypedFields_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("routes-not-a-list") << QByteArray("{\"routes\":{}}");
        // The empty lines are allowed, which leaves the fraction in 12.5 as the reason for
        // refusal: a leg's distance must be a whole number and is not rounded.
        QTest::newRow("leg-distance-real")
            << QByteArray("{\"routes\":[{\"polyline\":{\"encodedPolyline\":\"\"},\"legs\":[{\"distanceMeters\":12.5,"
                          "\"polyline\":{\"encodedPolyline\":\"\"}}]}]}");
        // A route's duration is read in whole seconds, so the text 1.5s is refused and not cut
        // down to 1.
        QTest::newRow("duration-not-whole")
            << QByteArray("{\"routes\":[{\"duration\":\"1.5s\",\"polyline\":{\"encodedPolyline\":\"\"}}]}");
        QTest::newRow("line-not-decodable")
            << QByteArray("{\"routes\":[{\"polyline\":{\"encodedPolyline\":\"}yxd\"}}]}");
        QTest::newRow("route-without-line") << QByteArray("{\"routes\":[{\"duration\":\"1s\"}]}");
    }
    void refusesMistypedFields()
    {
        QFETCH(QByteArray, body);
        // Any refusal passes here, since the detail is not compared. A typing mistake in a row's
        // JSON would also count as success, so check new rows with care.
        QVERIFY(!parseComputeRoutesAnswer(body).ok());
    }
};

QTEST_GUILESS_MAIN(RoutesApiTest)
#include "routes_api_test.moc"
