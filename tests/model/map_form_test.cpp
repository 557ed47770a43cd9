/*
 * Checks the strict reading and writing of records as JSON maps. A table changes one key of a
 * sample object, runs one MapReader call on it and compares the key named by the MapFormError, if
 * one is thrown. Further tests follow errors through nested records, where the path grows from the
 * inside out, and check that MapWriter keeps the order of keys and refuses numbers that JSON
 * cannot hold. The last test covers parsing from text, including the limit on nesting depth that
 * is applied before the parser runs.
 */
#include "model/map_form.h"

#include "model/json_depth.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace velumo {

namespace {

// Holds a valid value for the reader calls in the table, so a row changes one key and leaves the
// rest readable. The number forms matter: 5 is an integer, 1.5 a real, and "na" mixes both.
// Adjacent literals are joined into one text.
constexpr const char *kSample = R"({"t":"a","i":5,"r":1.5,"n":2,"b":true,"o":{},"a":[],"ra":[1.0,2.5],)"
                                R"("na":[1,2.5],"p":{"lat":48.0,"lng":11.0},"d":"2024-01-02T03:04:05.000",)"
                                R"("bd":"02.01.2024 03:04:05","c":"FF00FF00","e":2,"en":"privat"})";

/** Runs one reader call by name; throws what the reader throws. */
void readOne(const MapReader &r, const QString &method, std::string_view key)
{
    // The results are dropped because the table tests just whether a read throws; readsValues
    // checks what is returned.
    if (method == u"text")
        (void)r.text(key);
    else if (method == u"optText")
        (void)r.optText(key);
    else if (method == u"integer")
        (void)r.integer(key);
    else if (method == u"optInteger")
        (void)r.optInteger(key);
    else if (method == u"real")
        (void)r.real(key);
    else if (method == u"anyNumber")
        (void)r.anyNumber(key);
    else if (method == u"boolean")
        (void)r.boolean(key);
    else if (method == u"object")
        (void)r.object(key);
    else if (method == u"array")
        (void)r.array(key);
    else if (method == u"realArray")
        (void)r.realArray(key);
    else if (method == u"numberArray")
        (void)r.numberArray(key);
    else if (method == u"optNumberArray")
        (void)r.optNumberArray(key);
    else if (method == u"latLng")
        (void)r.latLng(key);
    else if (method == u"isoDate")
        (void)r.isoDate(key);
    else if (method == u"backendDate")
        (void)r.backendDate(key);
    else if (method == u"color")
        (void)r.color(key);
    else if (method == u"triplogState")
        (void)r.enumIndex<TriplogState>(key);
    else if (method == u"triplogTypeName")
        (void)r.enumName<TriplogType>(key);
    else
        QTest::qFail("unknown reader in table", __FILE__, __LINE__);
}

} // namespace

class MapFormTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsStrictly_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("replacement"); // JSON text; "" deletes the key; "-" keeps the sample
        QTest::addColumn<QString>("errorKey");    // "" when the read succeeds
        // Plain C strings keep the table short. The columns are declared as QString, so the texts
        // have to be converted before they are streamed into the row.
        const auto row = [](const char *name, const char *method, const char *key, const char *replacement,
                            const char *errorKey) {
            QTest::newRow(name) << QString::fromLatin1(method) << QString::fromLatin1(key)
                                << QString::fromLatin1(replacement) << QString::fromLatin1(errorKey);
        };
        row("text-ok", "text", "t", "-", "");
        row("text-number", "text", "t", "5", "t");
        row("text-null", "text", "t", "null", "t");
        row("text-missing", "text", "t", "", "t");
        row("opt-text-missing", "optText", "t", "", "");
        // For the optional readers null counts the same as a missing key. A value of the wrong
        // type is still an error, as the next row shows.
        row("opt-text-null", "optText", "t", "null", "");
        row("opt-text-wrong-type", "optText", "t", "5", "t");
        row("integer-ok", "integer", "i", "-", "");
        // The parser stores a number with a fraction or an exponent as floating point, so 1.0 and
        // 1e2 are refused although their values are whole.
        row("integer-as-real", "integer", "i", "1.0", "i");
        row("integer-exponent", "integer", "i", "1e2", "i");
        row("integer-as-text", "integer", "i", "\"5\"", "i");
        // This is 2 to the power of 32, one more than 32 bits can hold. Cutting it down to int
        // would silently give 0.
        row("integer-too-big", "integer", "i", "4294967296", "i");
        row("opt-integer-real", "optInteger", "i", "2.0", "i");
        row("real-ok", "real", "r", "-", "");
        row("real-whole-ok", "real", "r", "48.0", "");
        // The strictness works both ways: a real needs a fraction in the text, so 48 is refused
        // where 48.0 is accepted. Fields that may hold either form are read with anyNumber.
        row("real-written-as-integer", "real", "r", "48", "r");
        row("any-number-integer", "anyNumber", "n", "-", "");
        row("any-number-real", "anyNumber", "n", "2.5", "");
        row("any-number-text", "anyNumber", "n", "\"2\"", "n");
        row("boolean-as-text", "boolean", "b", "\"true\"", "b");
        row("boolean-as-number", "boolean", "b", "1", "b");
        row("object-as-array", "object", "o", "[]", "o");
        row("array-as-object", "array", "a", "{}", "a");
        row("real-array-ok", "realArray", "ra", "-", "");
        // Array errors name the element, counted from zero: 1.0 passes and the integer 2 at index
        // 1 fails.
        row("real-array-integer-element", "realArray", "ra", "[1.0,2]", "ra[1]");
        row("number-array-ok", "numberArray", "na", "-", "");
        row("number-array-text-element", "numberArray", "na", "[1,\"2\"]", "na[1]");
        row("opt-number-array-missing", "optNumberArray", "na", "", "");
        row("opt-number-array-null", "optNumberArray", "na", "null", "");
        row("lat-lng-ok", "latLng", "p", "-", "");
        // A position is read as a nested object, so the key is a path that points to the part that
        // failed, here "p.lat".
        row("lat-as-integer", "latLng", "p", R"({"lat":48,"lng":11.0})", "p.lat");
        row("lng-missing", "latLng", "p", R"({"lat":48.0})", "p.lng");
        row("iso-date-bad", "isoDate", "d", "\"x\"", "d");
        // An empty date text is an error and is not taken for a missing date.
        row("iso-date-empty", "isoDate", "d", "\"\"", "d");
        row("backend-date-ok", "backendDate", "bd", "-", "");
        row("backend-date-iso", "backendDate", "bd", "\"2024-01-02T03:04:05.000\"", "bd");
        row("color-ok", "color", "c", "-", "");
        // Colours are bare hexadecimal digits, as in the sample's FF00FF00, without a prefix.
        row("color-prefixed", "color", "c", "\"0x12\"", "c");
        row("color-empty", "color", "c", "\"\"", "c");
        row("enum-ok", "triplogState", "e", "-", "");
        // The JSON type is right here, but index 1 is a hole in TriplogState, so the enum lookup
        // refuses it and the reader reports that under the key.
        row("enum-gap", "triplogState", "e", "1", "e");
        row("enum-negative", "triplogState", "e", "-1", "e");
        row("enum-as-real", "triplogState", "e", "2.0", "e");
        row("enum-name-case", "triplogTypeName", "en", "\"Privat\"", "en");
    }
    void readsStrictly()
    {
        QFETCH(QString, method);
        QFETCH(QString, key);
        QFETCH(QString, replacement);
        QFETCH(QString, errorKey);
        // The sample is parsed anew for each row, so a change made for one row cannot reach the
        // next.
        Json sample = Json::parse(kSample);
        const std::string k = key.toStdString();
        // The empty replacement must be handled apart from the others, because empty text is not
        // valid JSON and parsing it below would throw.
        if (replacement.isEmpty())
            sample.erase(k);
        else if (replacement != u"-")
            sample[k] = Json::parse(replacement.toStdString());
        const MapReader reader(sample, "Sample");
        try {
            readOne(reader, method, k);
            // Reaching this line means that nothing was thrown, which is right just for rows
            // without an error key.
            QVERIFY2(errorKey.isEmpty(), "the read should have failed");
        } catch (const MapFormError &error) {
            // If a row that should succeed throws, the error's own text becomes the failure
            // message.
            QVERIFY2(!errorKey.isEmpty(), error.what());
            QCOMPARE(QString::fromStdString(error.record()), u"Sample"_s);
            QCOMPARE(QString::fromStdString(error.key()), errorKey);
            // The message starts with record, dot, key and colon, for example "Sample.ra[1]: ", so
            // a log line alone locates the bad value.
            QVERIFY(QString::fromUtf8(error.what()).startsWith(u"Sample."_s + errorKey + u": "_s));
        }
    }

    void readsValues()
    {
        const Json sample = Json::parse(kSample);
        const MapReader r(sample, "Sample");
        QCOMPARE(r.text("t"), u"a"_s);
        QCOMPARE(r.integer("i"), 5);
        // anyNumber widens the stored integer 2 to a double.
        QCOMPARE(r.anyNumber("n"), 2.0);
        QCOMPARE(r.realArray("ra"), QList<double>({1.0, 2.5}));
        QCOMPARE(r.latLng("p"), (LatLng{48.0, 11.0}));
        QCOMPARE(r.color("c"), Color{0xFF00FF00});
        QCOMPARE(r.enumIndex<TriplogState>("e"), TriplogState::empty);
        QCOMPARE(r.enumName<TriplogType>("en"), TriplogType::privat);
        QCOMPARE(r.optText("missing").value_or(u"default"_s), u"default"_s);
        // A reader accepts just an object as its root, and the constructor already throws for an
        // array, before any key is read.
        QVERIFY_THROWS_EXCEPTION(MapFormError, MapReader(Json::array(), "Sample"));
    }

    void nestedFailureNamesThePath()
    {
        // The first item is fine; the second fails because 1.0 is not written as an integer.
        const Json outer = Json::parse(R"({"items":[{"x":1},{"x":1.0}]})");
        const MapReader r(outer, "Outer");
        try {
            (void)r.records<int>("items", [](const Json &item) { return MapReader(item, "Inner").integer("x"); });
            QFAIL("the read should have failed");
        } catch (const MapFormError &error) {
            // The inner error is raised for record "Inner" and key "x". On its way out it is
            // reported for the outer record with the key extended to "items[1].x", while the inner
            // record's name stays in the reason.
            QCOMPARE(error.record(), std::string("Outer"));
            QCOMPARE(error.key(), std::string("items[1].x"));
            QVERIFY(error.reason().find("Inner") != std::string::npos);
        }
    }

    void writesInKeyOrderWithRealFractions()
    {
        MapWriter w("Sample");
        // "z" is written before "a" on purpose: a JSON type that sorts its keys would swap them
        // and fail the comparison below.
        w.text("z", u"ü"_s).integer("a", 0).real("m", 0.0).real("b", 48.0).real("c", 0.0001).boolean("d", false);
        w.realArray("e", {1.0, 2.5}).latLng("f", LatLng{48.0, -11.0});
        w.isoDate("g", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC)).color("h", Color{0xFF27385C});
        w.enumIndex("i", TriplogState::empty);
        // Whole reals keep their fraction, 0.0 and 48.0, which is what lets MapReader::real accept
        // them again. The colour is written as eight upper-case hexadecimal digits, and the UTC
        // date keeps its Z.
        QCOMPARE(toJsonText(w.take()),
                 QByteArray(R"({"z":"ü","a":0,"m":0.0,"b":48.0,"c":0.0001,"d":false,"e":[1.0,2.5],)"
                            R"("f":{"lat":48.0,"lng":-11.0},"g":"2024-01-02T03:04:05.000Z","h":"FF27385C","i":2})"));
    }

    void writerRefusesNonFiniteNumbers_data()
    {
        // JSON has no form for NaN or the infinities, so the writer has to stop them instead of
        // producing text that cannot be read back.
        QTest::addColumn<double>("value");
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus-infinity") << -std::numeric_limits<double>::infinity();
    }
    void writerRefusesNonFiniteNumbers()
    {
        QFETCH(double, value);
        try {
            // The error comes from the call that adds the value, so take() is not needed to
            // trigger it.
            MapWriter("Sample").real("x", value);
            QFAIL("a real was written");
        } catch (const MapFormError &error) {
            QCOMPARE(error.key(), std::string("x"));
        }
        try {
            // The first element is finite, which shows that the index in the key belongs to the
            // bad element and not to the start of the list.
            MapWriter("Sample").realArray("list", {1.0, value});
            QFAIL("an array element was written");
        } catch (const MapFormError &error) {
            QCOMPARE(error.key(), std::string("list[1]"));
        }
        try {
            MapWriter("Sample").latLng("p", LatLng{1.0, value});
            QFAIL("a position was written");
        } catch (const MapFormError &error) {
            QCOMPARE(error.key(), std::string("p.lng"));
        }
        try {
            const QList<double> items{1.0, value};
            // The failure happens inside the callback that builds the inner record. The outer
            // writer puts its own name and "items[1]" in front, just as the reader does for nested
            // records.
            MapWriter("Outer").records("items", items, [](double v) { return MapWriter("Inner").real("v", v).take(); });
            QFAIL("a nested record was written");
        } catch (const MapFormError &error) {
            QCOMPARE(error.record(), std::string("Outer"));
            QCOMPARE(error.key(), std::string("items[1].v"));
        }
    }

    void parsesText()
    {
        QCOMPARE(parseJsonText("{\"a\":1}", "Sample")["a"].get<int>(), 1);
        try {
            (void)parseJsonText("{\"a\":", "Sample");
            QFAIL("malformed text was parsed");
        } catch (const MapFormError &error) {
            QCOMPARE(error.record(), std::string("Sample"));
            // Malformed text has no key to blame, so the error carries just the record name.
            QVERIFY(error.key().empty());
        }
        QVERIFY_THROWS_EXCEPTION(MapFormError, (void)parseJsonText("{\"a\":NaN}", "Sample"));
        // Deeper text is refused before parsing: parsing it overflowed the stack.
        const QByteArray deep = "{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + ",\"b\":1}";
        // The text holds 100000 nested arrays. The checks below cover the other two entry points,
        // which must apply the same limit.
        QVERIFY_THROWS_EXCEPTION(MapFormError, (void)parseJsonText(deep, "Sample"));
        // This variant reports refusal through a discarded value instead of an exception, so its
        // callers have to test is_discarded().
        QVERIFY(parseJsonOrDiscard(deep).is_discarded());
        QVERIFY_THROWS_EXCEPTION(MapFormError, (void)parseAnswerText(deep, "Sample"));
        QCOMPARE(parseAnswerText("{\"a\":[[1]]}", "Sample")["a"][0][0].get<int>(), 1);
        const QByteArray deepInText = "{\"a\":\"" + QByteArray(1000, '[') + "\"}";
        // Brackets inside a string are no nesting. Counting all 1000 of them as levels would
        // refuse harmless text, so the depth check has to know where strings begin and end.
        QCOMPARE(parseJsonText(deepInText, "Sample")["a"].get<std::string>().size(), std::size_t(1000));
    }
};

} // namespace velumo

QTEST_GUILESS_MAIN(velumo::MapFormTest)
#include "map_form_test.moc"
