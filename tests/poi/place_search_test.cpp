#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "model/uuid.h"
#include "poi/place_search.h"
#include "poi/places_api.h"
#include "poi/places_backend_google.h"
#include "poi/poi_text.h"
#include "model/map_form.h"
#include "standin/places_standin.h"
#include "standin/poi_demo_data.h"

#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QNetworkAccessManager>
#include <QtTest>

using namespace velumo;
using namespace velumo::standin;
using namespace Qt::StringLiterals;

namespace {

const QString kKey = u"places-key-77e1"_s;
const QString kUserId = u"6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e99"_s;

std::shared_ptr<PlaceData> place(const char *name, PlaceType type, const char *remarks = "")
{
    auto result = std::make_shared<PlaceData>();
    result->name = QString::fromUtf8(name);
    result->placeType = type;
    result->remarks = QString::fromUtf8(remarks);
    return result;
}

QStringList namesOf(const QList<std::shared_ptr<PlaceData>> &places)
{
    QStringList names;
    for (const auto &p : places)
        names.append(p->name);
    return names;
}

} // namespace

class PlaceSearchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_standin.start();
    }
    void cleanupTestCase() { m_standin.stop(); }
    // Qt Test runs this before each test function and each data row, so whatever a row sets up
    // with serve() or in m_key is gone for the next.
    void init()
    {
        resetGlobalData();
        globalData().currentUser->id = kUserId;
        m_standin.clearRecordedAnswers();
        m_standin.server().clearRequestLog();
        m_key = kKey;
        ServiceSettings settings;
        settings.placesUrl = m_standin.url();
        // The key is fetched through the callback when a request is made, so a test can change
        // m_key after the client exists, as sendsEmptyKeyHeader() does. The callback holds the
        // fixture's pointer; the fixture owns the client and so outlives it.
        m_client = std::make_unique<PlacesBackendGoogle>(&m_network, settings, [this] { return m_key; });
    }

    // ---- the request ------------------------------------------------------------------------------

    void sendsSearchRequest()
    {
        (void)Test::await(m_client->placesSearchTextAsRoutePoints(u"  Königsbau \"Stuttgart\" "_s));
        const auto log = m_standin.server().requestLog();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0].method, QByteArray("POST"));
        QCOMPARE(log[0].path, QString::fromLatin1(PlacesStandin::kSearchPath));
        QCOMPARE(log[0].query, QByteArray());
        // Written by a JSON writer, the text untrimmed.
        const QByteArray body = "{\"textQuery\":\"  K\xC3\xB6nigsbau \\\"Stuttgart\\\" \"}";
        // The body is compared byte for byte: the spaces stay, the quotes are escaped and the ö
        // travels as the two UTF-8 bytes C3 B6, not as a JSON escape.
        QCOMPARE(log[0].body, body);
        QCOMPARE(log[0].header("Content-Type"), QByteArray("application/json"));
        // The mask is compared as one string, so the order counts. A field newly read by the
        // client must be added to the mask and here; theApplicationsMaskCoversEveryFieldItReads()
        // fails if the mask falls behind.
        QCOMPARE(log[0].header("X-Goog-FieldMask"),
                 QByteArray("places.id,places.displayName,places.formattedAddress,places.location,places.primaryType,"
                            "places.primaryTypeDisplayName,places.googleMapsUri"));
        // Other headers, which the network manager adds on its own, are passed over. The logged
        // names are lower case, so the filter has to be too, while header() above is asked in
        // mixed case.
        QStringList order;
        for (const auto &[name, value] : log[0].headers)
            if (name == "x-goog-api-key" || name == "content-type" || name == "x-goog-fieldmask")
                order.append(QString::fromLatin1(name));
        QCOMPARE(order, (QStringList{u"x-goog-api-key"_s, u"content-type"_s, u"x-goog-fieldmask"_s}));
        QCOMPARE(log[0].status, 200); // the stand-in took the key
    }

    void sendsEmptyKeyHeader()
    {
        m_key = QString();
        Test::LogCapture log;
        QCOMPARE(Test::await(m_client->placesSearchTextAsPlaces(u"Ulm"_s)).size(), 0);
        const auto requests = m_standin.server().requestLog();
        // Present with an empty value, never left out (the log masks every key value).
        QCOMPARE(requests[0].header("X-Goog-Api-Key"), QByteArray("***"));
        QCOMPARE(requests[0].status, 403); // refused; an answer other than 200 gives no hits and no log
        QVERIFY(log.errors().isEmpty());
    }

    // ---- the answers ------------------------------------------------------------------------------

    void readsHitsAsRoutePoints()
    {
        serve(200, "application/json; charset=UTF-8", Test::readData(u"google-places/search.in.json"_s));
        const QList<RoutePoint> points = Test::await(m_client->placesSearchTextAsRoutePoints(u"Königsbau Stuttgart"_s));
        QCOMPARE(points.size(), 2);
        QCOMPARE(points[0].routePointName, u"Königsbau"_s);
        QCOMPARE(points[0].routePointCoordinates, (LatLng{48.7783212, 9.1794416}));
        QCOMPARE(points[0].routePointFormattedAddress, u"Königstraße 26, 70173 Stuttgart, Deutschland"_s);
        // The hit's Maps link ends up as the description; readsHitsAsPlaces() finds the same link
        // in remarks.
        QCOMPARE(points[0].routePointDescription, u"https://maps.google.com/?cid=15046538374421364891"_s);
        QCOMPARE(points[0].routePointType, RoutePointType::empty);
        QCOMPARE(points[0].modelState, ModelState::empty);
        QCOMPARE(points[0].chargingStationId, QString());
        QCOMPARE(points[1].routePointName, u"Schlossplatz"_s);
    }

    void readsHitsAsPlaces()
    {
        serve(200, "application/json; charset=UTF-8", Test::readData(u"google-places/search.in.json"_s));
        const QList<PlaceData> places = Test::await(m_client->placesSearchTextAsPlaces(u"Königsbau"_s));
        QCOMPARE(places.size(), 2);
        // Whole records are compared. The expected one starts from the defaults, so a compared
        // field that the client sets beyond those below fails the test too.
        PlaceData expected;
        expected.modelState = ModelState::filled;
        expected.id = u"ChIJ2f7dS9vEmUcRm3hQx6wz0tA"_s;
        expected.userId = kUserId;
        expected.name = u"Königsbau"_s;
        expected.location = {48.7783212, 9.1794416};
        expected.shortAddress = u"Königstraße 26, 70173 Stuttgart, Deutschland"_s;
        expected.remarks = u"https://maps.google.com/?cid=15046538374421364891"_s;
        expected.placeColor = RecordColors::white;
        expected.placeImage.reset();
        QCOMPARE(places[0], expected);
    }

    // Each row gives a status, a content type and a body, then either the number of hits or the
    // start of the exception's text. Where an error is expected the hits column is not checked.
    void readsUnusualAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("hits");
        QTest::addColumn<QString>("error"); ///< the start of the error's text; empty: none
        const QByteArray utf8 = "application/json; charset=UTF-8";
        QTest::newRow("no-hits") << 200 << utf8 << QByteArray("{}") << 0 << QString();
        QTest::newRow("null-places") << 200 << utf8 << QByteArray(R"({"places":null})") << 0 << QString();
        QTest::newRow("refused") << 403 << utf8 << Test::readData(u"google-places/error-permission-denied.json"_s) << 0
                                 << QString();
        QTest::newRow("whole-number-latitude")
            << 200 << utf8 << QByteArray(R"({"places":[{"displayName":{"text":"A"},"location":{"latitude":48,"longitude":9.5}}]})")
            << 1 << QString();
        QTest::newRow("no-display-name") << 200 << utf8 << QByteArray(R"({"places":[{"id":"x"}]})") << 0
                                         << u"places[0].displayName: missing"_s;
        // The empty displayName is there so that the missing longitude is what gets reported. A
        // location is optional, as readsCharsets() shows with hits that have none, but one that is
        // given needs both numbers.
        QTest::newRow("location-without-longitude")
            << 200 << utf8 << QByteArray(R"({"places":[{"displayName":{},"location":{"latitude":48.1}}]})") << 0
            << u"location.longitude: missing"_s;
        QTest::newRow("address-not-text")
            << 200 << utf8 << QByteArray(R"({"places":[{"displayName":{},"formattedAddress":5}]})") << 0
            << u"places[0].formattedAddress"_s;
        QTest::newRow("not-json") << 200 << utf8 << QByteArray("<html></html>") << 0 << u"places answer: malformed"_s;
        // One byte above the limit of 2 × 1024 × 1024 = 2097152 bytes. The error must name the
        // length and not malformed JSON, which a body of spaces alone would also be.
        QTest::newRow("answer-longer-than-the-limit")
            << 200 << utf8 << QByteArray(int(kPlacesLimits.maxAnswerBytes) + 1, ' ') << 0
            << u"the answer is longer than 2097152 bytes"_s;
        // A hit off the globe is skipped (with a warning); the others are read.
        QTest::newRow("latitude-off-the-globe")
            << 200 << utf8
            << QByteArray(R"({"places":[{"displayName":{"text":"A"},"location":{"latitude":91.0,"longitude":9.5}},)"
                          R"({"displayName":{"text":"B"},"location":{"latitude":48.1,"longitude":9.5}}]})")
            << 1 << QString();
        // A finite double far outside the range of a longitude. The hit is dropped like the one
        // off the globe above, and being the only one it leaves 0 hits and no error.
        QTest::newRow("longitude-1e300")
            << 200 << utf8
            << QByteArray(
                   R"({"places":[{"displayName":{"text":"A"},"location":{"latitude":48.1,"longitude":-1e300}}]})")
            << 0 << QString();
    }
    void readsUnusualAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, hits);
        QFETCH(QString, error);
        serve(status, contentType, body);
        Test::LogCapture log;
        QString raised;
        int found = -1;
        try {
            found = int(Test::await(m_client->placesSearchTextAsPlaces(u"x"_s)).size());
        } catch (const std::exception &e) {
            raised = QString::fromUtf8(e.what());
        }
        // With no error expected, the exception text must be empty; otherwise it must begin with
        // the expected text, so the rest of the message may change freely.
        QVERIFY2(error.isEmpty() ? raised.isEmpty() : raised.startsWith(error), qPrintable(raised));
        if (error.isEmpty())
            QCOMPARE(found, hits);
        QVERIFY(log.errors().isEmpty()); // the search logs nothing itself
    }

    // A hit that lacks fields is still returned: the position becomes 0, 0, the texts become empty
    // and the id is a newly made UUID.
    void fillsMissingFields()
    {
        serve(200, "application/json; charset=UTF-8", Test::readData(u"google-places/sparse-hit.in.json"_s));
        const QList<PlaceData> places = Test::await(m_client->placesSearchTextAsPlaces(u"Schlossplatz"_s));
        QCOMPARE(places.size(), 1);
        QCOMPARE(places[0].name, u"Schlossplatz"_s);
        QCOMPARE(places[0].location, (LatLng{0.0, 0.0}));
        QCOMPARE(places[0].shortAddress, QString());
        QCOMPARE(places[0].remarks, QString());
        QVERIFY(isUuidText(places[0].id));
        // The same answer is read a second time. The made-up id differs, so such an id cannot be
        // used to recognise a place from one search to the next.
        const QList<PlaceData> again = Test::await(m_client->placesSearchTextAsPlaces(u"Schlossplatz"_s));
        QVERIFY(again[0].id != places[0].id);
    }

    void readsCharsets_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("name");
        // JSON without a charset is UTF-8: its umlauts stay umlauts.
        QTest::newRow("no-charset") << QByteArray("application/json")
                                    << QByteArray(R"({"places":[{"displayName":{"text":"Königsbau"}}]})")
                                    << u"Königsbau"_s;
        // A lone byte F6 is ö in ISO-8859-1 but invalid as UTF-8, so this row passes only if the
        // declared charset is used. The C++ escape ends by itself at the n, which is no hex digit.
        QTest::newRow("latin1-declared") << QByteArray("application/json; charset=ISO-8859-1")
                                         << QByteArray("{\"places\":[{\"displayName\":{\"text\":\"K\xF6nigsbau\"}}]}")
                                         << u"Königsbau"_s;
    }
    void readsCharsets()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, name);
        serve(200, contentType, body);
        // value(0) yields a default PlaceData for an empty list, so a search without hits fails
        // the comparison instead of reading past the end.
        QCOMPARE(Test::await(m_client->placesSearchTextAsPlaces(u"x"_s)).value(0).name, name);
    }

    void searchesTheGazetteer()
    {
        PlacesStandin standin(QStringList{kKey}, demoGazetteer());
        standin.start();
        ServiceSettings settings;
        settings.placesUrl = standin.url();
        PlacesBackendGoogle client(&m_network, settings, [] { return kKey; });
        const QList<PlaceData> hits = Test::await(client.placesSearchTextAsPlaces(u"marienplatz münchen"_s));
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits[0].name, u"Marienplatz"_s);
        QVERIFY(std::abs(hits[0].location.latitude - 48.137) < 0.01);
        QVERIFY(Test::await(client.placesSearchTextAsPlaces(u"Atlantis"_s)).isEmpty());
    }

    void theServiceAnswersOnlyTheFieldsOfItsMask_data()
    {
        QTest::addColumn<QByteArray>("mask");   // "-": no header at all
        QTest::addColumn<QString>("query");     // the request's query part
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("fields"); // of the first place, with their sub-fields after a dot

        QTest::newRow("no-mask") << QByteArray("-") << QString() << 400 << QStringList{};
        QTest::newRow("blank-mask") << QByteArray(" ") << QString() << 400 << QStringList{};
        QTest::newRow("unknown-field") << QByteArray("places.id,places.bogus") << QString() << 400 << QStringList{};
        QTest::newRow("one-field") << QByteArray("places.displayName") << QString() << 200
                                   << QStringList{u"displayName.languageCode"_s, u"displayName.text"_s};
        QTest::newRow("a-sub-field") << QByteArray("places.location.latitude,places.id") << QString() << 200
                                     << QStringList{u"id"_s, u"location.latitude"_s};
        // The mask may also come as the fields parameter of the URL; with the header removed, this
        // row depends on the parameter alone.
        QTest::newRow("mask-as-parameter") << QByteArray("-") << u"fields=places.id"_s << 200 << QStringList{u"id"_s};
        QTest::newRow("everything")
            << QByteArray("*") << QString() << 200
            << QStringList{u"displayName.languageCode"_s, u"displayName.text"_s, u"formattedAddress"_s,
                           u"googleMapsUri"_s, u"id"_s, u"location.latitude"_s, u"location.longitude"_s, u"name"_s,
                           u"primaryType"_s, u"primaryTypeDisplayName.languageCode"_s,
                           u"primaryTypeDisplayName.text"_s, u"types"_s};
    }
    void theServiceAnswersOnlyTheFieldsOfItsMask()
    {
        QFETCH(QByteArray, mask);
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QStringList, fields);
        PlacesStandin standin(QStringList{kKey}, demoGazetteer());
        standin.start();
        HttpCall call = placesSearchCall(standin.url(), kKey, u"Marienplatz"_s);
        if (!query.isEmpty()) {
            QUrl url = call.request.url();
            url.setQuery(query);
            call.request.setUrl(url);
        }
        // Qt removes a raw header when it is given a null value, so QByteArray() takes out the
        // mask that placesSearchCall() had set. The single blank is not null and stays a header.
        call.request.setRawHeader("X-Goog-FieldMask", mask == "-" ? QByteArray() : mask);
        const auto answer = Test::await(send(m_network, std::move(call), kPlacesLimits));
        QVERIFY(answer.ok());
        QCOMPARE(answer.value().status, status);
        const Json body = parseJsonText(answer.value().body, "answer");
        if (status != 200) {
            QCOMPARE(body.at("error").at("status").get<std::string>(), std::string("INVALID_ARGUMENT"));
            return;
        }
        QStringList found;
        // Flattens the first place by one level: an object such as displayName gives
        // displayName.languageCode and displayName.text, while plain values and arrays give their
        // key alone.
        for (const auto &[key, value] : body.at("places").at(0).items()) {
            if (!value.is_object()) {
                found.append(QString::fromStdString(key));
                continue;
            }
            for (const auto &[sub, subValue] : value.items())
                found.append(QString::fromStdString(key + '.' + sub));
        }
        found.sort();
        QCOMPARE(found, fields);
    }

    void theApplicationsMaskCoversEveryFieldItReads()
    {
        // The application's own search reads the same hits as a search for every field would give:
        // a field it reads but left out of its mask would be missing.
        PlacesStandin standin(QStringList{kKey}, demoGazetteer());
        standin.start();
        for (const QString &text : {u"Ulm"_s, u"Marienplatz"_s, u"Stuttgart"_s}) {
            HttpCall everything = placesSearchCall(standin.url(), kKey, text);
            everything.request.setRawHeader("X-Goog-FieldMask", "*");
            const auto full = Test::await(send(m_network, std::move(everything), kPlacesLimits));
            QVERIFY(full.ok());
            const QList<PlaceHit> expected = placeHitsFromAnswer(full.value());
            // Two empty lists would be equal, so the full search must have hits before the
            // comparison means anything.
            QVERIFY(!expected.isEmpty());
            const auto own = Test::await(send(m_network, placesSearchCall(standin.url(), kKey, text), kPlacesLimits));
            QVERIFY(own.ok());
            QCOMPARE(own.value().status, 200);
            const QList<PlaceHit> read = placeHitsFromAnswer(own.value());
            QCOMPARE(read, expected);
            // Equality alone would miss a field that both readings fail to read, for example under
            // a misspelt name, so each hit must also have its main fields. LatLng{} is what a hit
            // without a location would have.
            for (const PlaceHit &hit : read)
                QVERIFY(!hit.id.isEmpty() && !hit.name.isEmpty() && !hit.formattedAddress.isEmpty() &&
                        !hit.googleMapsUri.isEmpty() && hit.location != LatLng{});
        }
    }

    // ---- the own places ---------------------------------------------------------------------------

    void searchesOwnPlaces_data()
    {
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("names");
        const QStringList all{u"Home sweet home"_s, u"Office"_s, u"Works canteen"_s, u"Zoo"_s, u"Lader"_s};
        QTest::newRow("blank-matches-all") << AppLanguages::en << u"   "_s << all;
        // Office is found by the name of its type, Works canteen by its own name; its type is
        // restaurant. Blanks around the query and capitals make no difference.
        QTest::newRow("type-name-in-capitals") << AppLanguages::en << u" WORK "_s
                                               << QStringList{u"Office"_s, u"Works canteen"_s};
        QTest::newRow("german-type-name") << AppLanguages::de << u"zuhause"_s << QStringList{u"Home sweet home"_s};
        QTest::newRow("remarks") << AppLanguages::en << u"feeding"_s << QStringList{u"Zoo"_s};
        QTest::newRow("country-not-searched") << AppLanguages::en << u"deutschland"_s << QStringList{};
        // Found through the German name of the type: Lader itself does not contain the query.
        QTest::newRow("charging-type") << AppLanguages::de << u"ladest"_s << QStringList{u"Lader"_s};
    }
    void searchesOwnPlaces()
    {
        QFETCH(AppLanguages, language);
        QFETCH(QString, query);
        QFETCH(QStringList, names);
        // Type names come from the language texts, so these must be in the row's language before
        // the search runs.
        setLanguageTexts(globalData().languageTexts, language, nullptr);
        globalLists().placeList = {place("Home sweet home", PlaceType::home), place("Office", PlaceType::work),
                                   place("Works canteen", PlaceType::restaurant),
                                   place("Zoo", PlaceType::preferredLocation, "Feeding at 3"),
                                   place("Lader", PlaceType::preferredChargingStation)};
        // Every record gets the same country, so a search that looked at it would return the whole
        // list for the deutschland row. as_const keeps the loop from detaching the Qt list.
        for (const auto &p : std::as_const(globalLists().placeList))
            p->country = u"Deutschland"_s;
        const auto found = placesSearchLocal(query);
        QCOMPARE(namesOf(found), names);
        if (!found.isEmpty())
            QVERIFY(globalLists().placeList.contains(found.front())); // the records themselves
    }

    void namesPlaceTypes_data()
    {
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<PlaceType>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("home-en") << AppLanguages::en << PlaceType::home << u"Home"_s;
        QTest::newRow("empty-en") << AppLanguages::en << PlaceType::empty << u"Unkown"_s;
        QTest::newRow("station-en") << AppLanguages::en << PlaceType::preferredChargingStation << u"Chargingstation"_s;
        QTest::newRow("empty-de") << AppLanguages::de << PlaceType::empty << u"Keine Angabe"_s;
        QTest::newRow("destination-de") << AppLanguages::de << PlaceType::preferredLocation << u"Ziel"_s;
        QTest::newRow("restaurant-de") << AppLanguages::de << PlaceType::restaurant << u"Restaurant"_s;
    }
    void namesPlaceTypes()
    {
        QFETCH(AppLanguages, language);
        QFETCH(PlaceType, type);
        QFETCH(QString, name);
        setLanguageTexts(globalData().languageTexts, language, nullptr);
        QCOMPARE(placeTypeName(type), name);
    }

private:
    void serve(int status, const QByteArray &contentType, const QByteArray &body)
    {
        m_standin.serve(recordedAnswer(QString::fromLatin1(PlacesStandin::kSearchPath), body, status, contentType));
    }

    PlacesStandin m_standin{QStringList{kKey}};
    QNetworkAccessManager m_network;
    QString m_key;
    // Declared last and so destroyed first, while the network manager and the key its callback
    // reads still exist.
    std::unique_ptr<PlacesBackendGoogle> m_client;
};

QTEST_GUILESS_MAIN(PlaceSearchTest)
#include "place_search_test.moc"
