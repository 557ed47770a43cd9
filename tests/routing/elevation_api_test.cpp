/*
 * Pins down how elevation and snap-to-road requests are built and how their answers are read,
 * without any network: calls are compared as finished request values, and answers come from stored
 * files. The sampling tests thin a route line to selected positions and pair each with its
 * distance along the line. Heights are accepted when their number equals the number of positions
 * asked for, so both lists can be matched by index. In the table-driven tests a function ending in
 * _data fills the rows, and the function of the same name without that ending runs once per row.
 */
#include "routing/elevation_api.h"
#include "routing/route_utilities.h"

#include "support/test_data.h"

#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** A position `metres` north of `from` along its meridian. */
GeoPosition north(const GeoPosition &from, double metres)
{
    // The divisor is metres per degree of latitude, so 150 m comes out as about 0.00135 degrees.
    // Longitude stays as it is, which keeps the result independent of the latitude.
    return GeoPosition{from.latitude + metres / 111194.92664455873, from.longitude};
}

const QList<GeoPosition> kRecordedLine{
    {48.13743, 11.57549}, {48.139, 11.578}, {48.14, 11.58}, {48.145, 11.585}, {48.15, 11.59}};

} // namespace

Q_DECLARE_METATYPE(GeoPosition)
Q_DECLARE_METATYPE(QList<GeoPosition>)
Q_DECLARE_METATYPE(QList<double>)

class ElevationApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void writesPositionText_data()
    {
        QTest::addColumn<GeoPosition>("position");
        QTest::addColumn<QString>("text");
        QTest::newRow("decoded-line-position") << GeoPosition{48.13743, 11.57549} << u"48.13743,11.57549"_s;
        QTest::newRow("whole-numbers-keep-point") << GeoPosition{48.0, -7.0} << u"48.0,-7.0"_s;
        QTest::newRow("near-greenwich") << GeoPosition{51.47788, -0.00005} << u"51.47788,-0.00005"_s;
        // Small values are written out in plain decimals, here six zeros and a 1 after the point.
        QTest::newRow("tiny-value-not-exponent") << GeoPosition{1e-7, 0.0} << u"0.0000001,0.0"_s;
        // Fixed notation of the smallest numbers runs to hundreds of digits.
        QTest::newRow("far-below-1e-60") << GeoPosition{-1e-100, 2.5} << u"-0."_s + QString(99, u'0') + u"1,2.5"_s;
        // The first non-zero digit of 5e-324 stands at the 324th decimal place, hence 323 zeros
        // and a 5. A text buffer sized for ordinary coordinates would be too short here.
        QTest::newRow("smallest-double") << GeoPosition{0.0, 5e-324} << u"0.0,0."_s + QString(323, u'0') + u"5"_s;
    }
    void writesPositionText()
    {
        QFETCH(GeoPosition, position);
        QFETCH(QString, text);
        QCOMPARE(latLngText(position), text);
    }

    void samplesRouteLine_data()
    {
        QTest::addColumn<QList<GeoPosition>>("line");
        QTest::addColumn<QList<int>>("sampledIndices");
        const GeoPosition a{48.0, 11.0};
        // A single position gives no samples at all, as there is no stretch to measure.
        QTest::newRow("one-position") << QList<GeoPosition>{a} << QList<int>{};
        QTest::newRow("150-m-line") << QList<GeoPosition>{a, north(a, 150)} << QList<int>{0, 1};
        QList<GeoPosition> every150;
        for (int i = 0; i < 7; ++i)
            every150.append(north(a, 150.0 * i));
        // The running sum restarts after each sample: 300 m, 600 m, 900 m; the last one is sampled already.
        QTest::newRow("150-m-apart") << every150 << QList<int>{0, 2, 4, 6};
        // Six positions end at 750 m. Samples fall at 300 m and 600 m, and index 5 is added as the
        // end of the line although it lies just 150 m after the last sample.
        QList<GeoPosition> tail = every150.first(6);
        QTest::newRow("last-added-once") << tail << QList<int>{0, 2, 4, 5};
        // Index 2 is left out because it lies about 185 m after index 1, while index 1, about 255
        // m from the start, is far enough away to be sampled.
        QTest::newRow("recorded-route") << kRecordedLine << QList<int>{0, 1, 3, 4};
    }
    void samplesRouteLine()
    {
        QFETCH(QList<GeoPosition>, line);
        QFETCH(QList<int>, sampledIndices);
        const ElevationSamples samples = sampleRouteLine(line);
        QCOMPARE(samples.positions.size(), sampledIndices.size());
        QCOMPARE(samples.distancesM.size(), sampledIndices.size());
        // The distance is summed over every position of the line, sampled or not, so the expected
        // figure follows the road and not the straight line between two samples.
        double total = 0.0;
        int next = 0;
        for (int j = 0; j < line.size(); ++j) {
            if (j > 0)
                total += distanceInMeters(line[j - 1], line[j]);
            if (next < sampledIndices.size() && sampledIndices[next] == j) {
                QCOMPARE(samples.positions[next], line[j]);
                QCOMPARE(samples.distancesM[next], total);
                ++next;
            }
        }
        // Holds only if each expected index was met in rising order; an index beyond the line
        // would leave next behind.
        QCOMPARE(next, sampledIndices.size());
    }

    void recordedRouteSamplesAtKnownDistances()
    {
        const ElevationSamples samples = sampleRouteLine(kRecordedLine);
        // Written-out metres, because samplesRouteLine() takes its expected values from
        // distanceInMeters() and so cannot pin the figures themselves.
        const QList<double> expected{0.0, 255.27820, 1109.10685, 1777.47443};
        QCOMPARE(samples.distancesM.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(std::abs(samples.distancesM[i] - expected[i]) < 1e-4,
                     qPrintable(QString::number(samples.distancesM[i], 'f', 6)));
    }

    void buildsElevationCall()
    {
        // The plus sign in the key must arrive as %2B, since servers commonly read a bare plus in
        // a query as a space. The separator between positions becomes %7C, while commas stay as
        // they are.
        const HttpCall call =
            buildElevationCall(QUrl(u"http://127.0.0.1:5000"_s), u"K+1"_s, std::span(kRecordedLine).subspan(0, 2));
        QCOMPARE(call.verb, QByteArray("GET"));
        QCOMPARE(call.request.url().path(), u"/maps/api/elevation/json"_s);
        QCOMPARE(call.request.url().query(QUrl::FullyEncoded),
                 u"key=K%2B1&locations=48.13743,11.57549%7C48.139,11.578"_s);
        // The key travels in the query, so no header is expected.
        QVERIFY(call.request.rawHeaderList().isEmpty());
    }

    void readsElevationAnswer()
    {
        const auto heights = parseElevationAnswer(Test::readData(u"google-elevation/four-samples.in.json"_s), 4);
        QVERIFY(heights.ok());
        QCOMPARE(heights.value(), (QList<double>{519.2, 521.7, 516.4, 512.9}));
    }

    void refusesElevationAnswer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("locations");
        QTest::addColumn<QString>("detail");
        QTest::newRow("request-denied") << u"error-request-denied.json"_s << 4
                                        << u"status REQUEST_DENIED: The provided API key is invalid."_s;
        // The count has to match in both directions, as a missing or surplus height could shift
        // the pairing with the sampled distances.
        QTest::newRow("fewer-results-than-locations") << u"short-results.json"_s << 4 << u"2 results for 4 locations"_s;
        QTest::newRow("more-results-than-locations")
            << u"four-samples.in.json"_s << 3 << u"4 results for 3 locations"_s;
        QTest::newRow("elevation-not-a-number")
            << u"broken-elevation-text.json"_s << 4 << u"results[1].elevation: Invalid double"_s;
        QTest::newRow("not-json") << u"../google-routes/broken-not-json.txt"_s << 4
                                  << u"the answer is not a JSON object"_s;
    }
    void refusesElevationAnswer()
    {
        QFETCH(QString, file);
        QFETCH(int, locations);
        QFETCH(QString, detail);
        // The name is appended to the elevation folder, so a row can reach a file of another
        // folder with a leading "../".
        const auto heights = parseElevationAnswer(Test::readData(u"google-elevation/"_s + file), locations);
        QVERIFY(!heights.ok());
        QCOMPARE(heights.failure().detail, detail);
    }

    void buildsSnapCall()
    {
        // The base address ends in a slash here, unlike the one in buildsElevationCall(), and the
        // path must still come out without a doubled slash.
        const HttpCall call = buildSnapToRoadCall(QUrl(u"http://127.0.0.1:5001/"_s), u"K1"_s, GeoPosition{48.0, 11.5});
        QCOMPARE(call.verb, QByteArray("GET"));
        QCOMPARE(call.request.url().path(), u"/v1/snapToRoads"_s);
        QCOMPARE(call.request.url().query(QUrl::FullyEncoded), u"path=48.0,11.5&interpolate=false&key=K1"_s);
    }

    // Three outcomes are told apart: a failed answer, a good answer without a position, and a good
    // answer with one. An empty list or a mere warning counts as the second, so a caller has to
    // test both ok() and the optional inside value().
    void readsSnapAnswer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("snapped");
        QTest::newRow("snapped") << u"snapped.in.json"_s << true << true;
        QTest::newRow("nothing-snapped") << u"nothing-snapped.json"_s << true << false;
        QTest::newRow("empty-list") << u"empty-list.json"_s << true << false;
        QTest::newRow("warning-only") << u"warning-only.json"_s << true << false;
        QTest::newRow("snapped-points-not-a-list") << u"broken-snapped-points-object.json"_s << false << false;
        QTest::newRow("not-json") << u"../google-routes/broken-not-json.txt"_s << false << false;
    }
    void readsSnapAnswer()
    {
        QFETCH(QString, file);
        QFETCH(bool, ok);
        QFETCH(bool, snapped);
        const auto answer = parseSnapToRoadAnswer(Test::readData(u"google-roads/"_s + file));
        QCOMPARE(answer.ok(), ok);
        if (!ok)
            return;
        QCOMPARE(answer.value().has_value(), snapped);
        if (snapped)
            QCOMPARE(*answer.value(), (GeoPosition{48.1374583, 11.5755201}));
    }
};

QTEST_GUILESS_MAIN(ElevationApiTest)
#include "elevation_api_test.moc"
