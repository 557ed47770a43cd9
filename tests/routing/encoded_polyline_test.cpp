/*
 * Checks the conversion between lists of positions and the compact text form that Google's
 * services use for lines. Stored texts are decoded and compared exactly, a generated grid goes
 * through encoding and decoding, and damaged texts must give an empty result instead of a partial
 * line.
 */
#include "routing/encoded_polyline.h"

#include "support/test_data.h"

#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(QList<GeoPosition>)

class EncodedPolylineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }

    void decodesRecordedLines_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QList<GeoPosition>>("expected");
        QTest::newRow("empty") << QByteArray() << QList<GeoPosition>{};
        QTest::newRow("whole-route") << QByteArray("}yxdHyyseAyHuNgEoKg^g^g^g^")
                                     << QList<GeoPosition>{{48.13743, 11.57549},
                                                           {48.139, 11.578},
                                                           {48.14, 11.58},
                                                           {48.145, 11.585},
                                                           {48.15, 11.59}};
        // Values after the first pair are differences in units of 1e-5 degrees. In "g^", 103 - 63
        // = 40 gives 8 and announces more, 94 - 63 = 31 adds 31 * 32 = 992, and half of 1000 is
        // 500, so each coordinate grows by 0.005.
        QTest::newRow("one-step") << QByteArray("gizdHguueAg^g^")
                                  << QList<GeoPosition>{{48.145, 11.585}, {48.15, 11.59}};
        // Google's own documented example, with negative values and a long chunk.
        QTest::newRow("documented-example") << QByteArray("_p~iF~ps|U_ulLnnqC_mqNvxq`@")
                                            << QList<GeoPosition>{{38.5, -120.2}, {40.7, -120.95}, {43.252, -126.453}};
    }
    void decodesRecordedLines()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(QList<GeoPosition>, expected);
        const auto decoded = decodePolyline(std::string_view(encoded.constData(), std::size_t(encoded.size())));
        QVERIFY(decoded);
        // Exact equality: the decoder sums integers, so every position is the double nearest k / 1e5.
        QCOMPARE(*decoded, expected);
    }

    void roundTripsTheGrid()
    {
        QList<GeoPosition> line;
        // Latitude runs from -89.99999 to about 89.89 and longitude from 179.99999 to about
        // -179.80, which covers both signs while staying in range.
        for (int i = 0; i < 2000; ++i)
            line.append(GeoPosition{-89.99999 + i * 0.08999, 179.99999 - i * 0.17999});
        line.append(GeoPosition{0.0, 0.0});
        line.append(GeoPosition{-0.00001, 0.00001});
        const std::string text = encodePolyline(line);
        const auto decoded = decodePolyline(text);
        QVERIFY(decoded);
        QCOMPARE(decoded->size(), line.size());
        for (qsizetype i = 0; i < line.size(); ++i) {
            // The generated sums are not exact multiples of 1e-5, so the expected value is rounded
            // to that grid first.
            QCOMPARE((*decoded)[i].latitude, std::round(line[i].latitude * 1e5) / 1e5);
            QCOMPARE((*decoded)[i].longitude, std::round(line[i].longitude * 1e5) / 1e5);
        }
    }

    void refusesBrokenText_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        // The last character gives 101 - 63 = 38, and its 32 bit promises a further chunk that is
        // not there.
        QTest::newRow("cut-in-a-value") << QByteArray("}yxdHyyse");
        QTest::newRow("latitude-without-longitude") << QByteArray("}yxdH");
        QTest::newRow("character-below-alphabet") << QByteArray("}yxdH yseA");
        QTest::newRow("character-above-alphabet") << QByteArray("}yxdH\x7fyseA");
        // Each ~ carries five bits and asks for more, so twenty of them would need 100 bits, more
        // than a 64-bit integer holds.
        QTest::newRow("endless-continuation") << QByteArray("~~~~~~~~~~~~~~~~~~~~?");
        // Decodes to 9100000, which is latitude 91.0, with longitude 0.
        QTest::newRow("latitude-beyond-90") << QByteArray("_mljP?");
    }
    void refusesBrokenText()
    {
        QFETCH(QByteArray, encoded);
        QVERIFY(!decodePolyline(std::string_view(encoded.constData(), std::size_t(encoded.size()))));
    }
};

QTEST_GUILESS_MAIN(EncodedPolylineTest)
#include "encoded_polyline_test.moc"
