/*
 * Checks the conversions between enum values and their index, bare name and type-prefixed text.
 * One table drives enumFromIndex for several enum types: each row names its type as text, and the
 * test picks the matching template instance. Accepted values are then turned back into text and
 * index, so both directions must agree. Names and languages have plain tests, where the main
 * difference is the handling of unknown text: name lookups return an empty optional, while the
 * language lookup falls back to English.
 */
#include "model/enum_names.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace velumo {

class EnumNamesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsIndex_data()
    {
        // A table column cannot hold a type, so the enum is given by name and has to match a
        // branch of the chain in readsIndex.
        QTest::addColumn<QString>("enumName");
        QTest::addColumn<qlonglong>("index");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("text");
        // Indexes may have holes: 1 is refused although 2 is a valid TriplogState. A plain check
        // between the lowest and highest value would miss this.
        QTest::newRow("triplog-state-gap") << u"TriplogState"_s << 1LL << false << QString();
        QTest::newRow("triplog-state-empty") << u"TriplogState"_s << 2LL << true << u"TriplogState.empty"_s;
        QTest::newRow("camera-gap") << u"CameraAndMessageType"_s << 2LL << false << QString();
        QTest::newRow("camera-after-gap")
            << u"CameraAndMessageType"_s << 3LL << true << u"CameraAndMessageType.trafficLightsControl"_s;
        QTest::newRow("route-state-past-end") << u"RouteState"_s << 4LL << false << QString();
        QTest::newRow("route-state-negative") << u"RouteState"_s << -1LL << false << QString();
        // This is 2 to the power of 40, whose low 32 bits are all zero. If the index were narrowed
        // to int before the check, it would be looked up as 0.
        QTest::newRow("route-state-huge") << u"RouteState"_s << (1LL << 40) << false << QString();
        QTest::newRow("callback-unknown")
            << u"RouteCallbackScreen"_s << 4LL << true << u"RouteCallbackScreen.unknown"_s;
        // Zero is not a member of this enum, so a value-initialised integer must not be taken for
        // one.
        QTest::newRow("callback-zero") << u"RouteCallbackScreen"_s << 0LL << false << QString();
        QTest::newRow("point-type-last") << u"RoutePointType"_s << 6LL << true
                                         << u"RoutePointType.destinationWithChargingStation"_s;
        QTest::newRow("point-type-past-end") << u"RoutePointType"_s << 7LL << false << QString();
        // The text follows the enumerator's spelling, so correcting the spelling in the enum would
        // change the text and fail this row.
        QTest::newRow("model-state-typo-kept") << u"ModelState"_s << 2LL << true << u"ModelState.unkown"_s;
    }
    void readsIndex()
    {
        QFETCH(QString, enumName);
        QFETCH(qlonglong, index);
        QFETCH(bool, accepted);
        QFETCH(QString, text);
        // A generic lambda is needed because each instance of enumFromIndex returns a different
        // optional type. A failing QCOMPARE leaves just the lambda, but the failure is still
        // recorded for the row.
        const auto check = [&](auto value) {
            QCOMPARE(value.has_value(), accepted);
            if (value) {
                QCOMPARE(enumText(*value), text);
                // The cast loses nothing, because the accepted rows hold small indexes and the
                // huge one never gets this far.
                QCOMPARE(enumIndex(*value), int(index));
            }
        };
        if (enumName == u"TriplogState")
            check(enumFromIndex<TriplogState>(index));
        else if (enumName == u"CameraAndMessageType")
            check(enumFromIndex<CameraAndMessageType>(index));
        else if (enumName == u"RouteState")
            check(enumFromIndex<RouteState>(index));
        else if (enumName == u"RouteCallbackScreen")
            check(enumFromIndex<RouteCallbackScreen>(index));
        else if (enumName == u"RoutePointType")
            check(enumFromIndex<RoutePointType>(index));
        else if (enumName == u"ModelState")
            check(enumFromIndex<ModelState>(index));
        else
            QFAIL("unknown enum in table");
    }

    void readsNames()
    {
        // Lookup takes the bare enumerator name, without the type prefix that enumText adds.
        QCOMPARE(enumFromName<NotificationClass>(u"stopActualPositionShare"),
                 std::optional(NotificationClass::stopActualPositionShare));
        QCOMPARE(enumFromName<Interfaces>(u"goingelectric"), std::optional(Interfaces::goingelectric));
        QCOMPARE(enumFromName<TriplogType>(u"privat"), std::optional(TriplogType::privat));
        // Names compare exactly: no case folding, no blanks.
        QVERIFY(!enumFromName<TriplogType>(u"Privat"));
        QVERIFY(!enumFromName<TriplogType>(u"privat "));
        // Empty text gives no value, not some default enumerator.
        QVERIFY(!enumFromName<ChargingProvider>(u""));
        QCOMPARE(enumName(ChargingProvider::ewego), u"ewego"_s);
        QCOMPARE(enumText(RoutePointType::start), u"RoutePointType.start"_s);
    }

    void readsLanguages()
    {
        QCOMPARE(appLanguageFromText(u"de"), AppLanguages::de);
        QCOMPARE(appLanguageFromText(u"en"), AppLanguages::en);
        // Matching is case-sensitive here too, so "DE" is unknown and falls back to English. The
        // function returns a plain value, which leaves callers no sign that the text was not
        // recognised.
        QCOMPARE(appLanguageFromText(u"DE"), AppLanguages::en);
        QCOMPARE(appLanguageFromText(u""), AppLanguages::en);
        QCOMPARE(appLanguageText(AppLanguages::de), u"de"_s);
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::EnumNamesTest)
#include "enum_names_test.moc"
