/*
 * Starts the velumo-standin executable as a child process and checks it from the outside: the
 * settings it prints, its HTTP answers, its exit codes, the files in its folder and its memory
 * figures in /proc. A wrapper object starts the process, collects the NAME=value lines and builds
 * requests from them, and a coroutine turns each answer into a status and JSON. The test slots
 * share one temporary folder and run in the order of their declaration. The first slot fills the
 * data folder, the next four start again on what it left there, and the last runs without a
 * folder.
 */
#include "support/await.h"
#include "support/test_data.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcoronetworkreply.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo::standin {

namespace {

// The status stays 0 when no HTTP answer came at all, because the missing attribute converts to 0.
// The body is a discarded JSON value when the text was not JSON.
struct Reply {
    int status = 0;
    Json body;
};

// The request, method and body are taken by value because the coroutine outlives the calling
// expression; its frame keeps the copies. The network manager is only pointed to, so it must live
// until the task is done. A QCoro task starts running when called, so the request is sent before
// anyone awaits it.
QCoro::Task<Reply> exchange(QNetworkAccessManager *network, QNetworkRequest request, QByteArray method, QByteArray body)
{
    // The caller of sendCustomRequest owns the reply. It is deleted when the coroutine ends, after
    // its bytes and status have been copied out.
    std::unique_ptr<QNetworkReply> reply(network->sendCustomRequest(request, method, body));
    co_await reply.get();
    const QByteArray text = reply->readAll();
    // The last argument turns off parse exceptions. The picture of a map tile goes through here
    // too, and its caller looks at the status only.
    co_return Reply{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                    Json::parse(text.constData(), text.constData() + text.size(), nullptr, false)};
}

/** The backend's URL and key, the URLs of the Routes, Elevation and Roads stand-ins, the tiles', those
 *  of GoingElectric, EnBW, the speed cameras and the Places search, and the mailbox key. */
constexpr int kSettingCount = 11;

/** velumo-standin running in a folder, with the settings it printed. */
class Running {
public:
    // Blocks until the settings are complete, the process ends or its output stalls. It reports no
    // failure itself: settings that never came read as empty strings, which the tests check for.
    explicit Running(const QString &folder, const QString &settingsFile = {})
    {
        QStringList arguments = {u"--data"_s, folder};
        if (!settingsFile.isEmpty())
            arguments << u"--settings-file"_s << settingsFile;
        // The error output goes straight to the test's own, so the lines read below are standard
        // output alone. The comparison with the settings file depends on that.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VELUMO_STANDIN_EXE), arguments);
        // Until the start is confirmed the state can still be Starting, and the loop below would
        // then end before reading anything.
        m_process.waitForStarted(10000);
        // Counts distinct names, so the constant has to follow the number of settings the program
        // prints. If it is too high, the loop waits for a line that never comes; if too low, late
        // settings can be missed.
        while (m_settings.size() < kSettingCount && m_process.state() == QProcess::Running) {
            // A line already buffered must be taken first, since the wait looks for new data only.
            // The 60 seconds apply to each wait, not to the whole start. If only half a line
            // arrives, the inner loop reads nothing and the next round waits for the rest.
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(60000))
                break;
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                // Trimming removes the line end and one newline is put back, so the collected text
                // can be compared byte for byte with the settings file.
                m_printed += line + '\n';
                // Splits at the first equals sign, so "A=b=c" gives the name A and the value
                // "b=c". A line without one, or starting with one, stays in the printed text but
                // is no setting.
                const qsizetype equals = line.indexOf('=');
                if (equals > 0)
                    m_settings.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
            }
        }
    }

    // A failed check leaves its test function at once, without reaching terminate(). The process
    // is then killed here and waited for, so that it is gone before the next test starts one on
    // the same folder. After a successful terminate() there is nothing left to do.
    ~Running()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Gives an empty string for a name that was not printed.
    QString setting(const QString &name) const { return m_settings.value(name); }
    QByteArray printed() const { return m_printed; }
    QProcess &process() { return m_process; }

    /** Stops it the way scripts/run does; gives its exit code. */
    int terminate()
    {
        // A process that has ended has the id 0, and kill(0, ...) would signal this test's whole
        // process group (the ctest that runs it included).
        const pid_t pid = pid_t(m_process.processId());
        if (pid <= 0)
            return -1;
        ::kill(pid, SIGTERM);
        // After a minute without an end the result is -1; the process then still runs and is left
        // to the destructor.
        if (!m_process.waitForFinished(60000))
            return -1;
        // A process that dies from the signal itself counts as a crash and gives -1. An exit code
        // of 0 therefore means that it handled SIGTERM and left on its own.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    // The anonymous key goes along with each call, and the bearer token is added for a signed-in
    // user. The path is appended to the URL as it is, so it has to begin with a slash.
    Reply call(const QByteArray &method, const QString &path, const Json &body = {}, const QString &bearer = {})
    {
        QNetworkRequest request(QUrl(setting(u"VELUMO_BACKEND_URL"_s) + path));
        request.setRawHeader("apikey", setting(u"VELUMO_BACKEND_ANON_KEY"_s).toLatin1());
        if (!bearer.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + bearer.toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        // A null JSON value stands for "no body". Dumping it would send the four letters "null"
        // instead.
        return Test::await(exchange(&m_network, request, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump())));
    }

    /** A request to the Google stand-in at the URL of `setting`, with the key in the header. */
    Reply callGoogle(const QString &setting, const QByteArray &method, const QString &pathAndQuery, const QString &key,
                     const Json &body = {}, const QByteArray &fieldMask = {})
    {
        // The parameter hides the method of the same name, hence the explicit "this".
        QNetworkRequest request(QUrl(this->setting(setting) + pathAndQuery));
        request.setRawHeader("X-Goog-Api-Key", key.toUtf8());
        if (!fieldMask.isEmpty())
            request.setRawHeader("X-Goog-FieldMask", fieldMask);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        return Test::await(
            exchange(&m_network, request, method, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump())));
    }

    /** A GET to the stand-in at the URL of `setting`, with extra headers. */
    Reply get(const QString &setting, const QString &pathAndQuery, const QList<std::pair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(QUrl(this->setting(setting) + pathAndQuery));
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        return Test::await(exchange(&m_network, request, "GET", {}));
    }

    // Gives the access token for use as the bearer in call(), or an empty string when the status
    // is not 200.
    QString signIn(const QString &email, const QString &password)
    {
        const Reply reply = call("POST", u"/auth/v1/token?grant_type=password"_s,
                                 {{"email", email.toStdString()}, {"password", password.toStdString()}});
        return reply.status == 200 ? QString::fromStdString(reply.body["access_token"].get<std::string>()) : QString();
    }

private:
    QProcess m_process;
    QNetworkAccessManager m_network;
    QHash<QString, QString> m_settings;
    QByteArray m_printed;
};

/** The addresses a run printed, in a fixed order. */
QStringList addresses(const Running &standin)
{
    // A setting that was not printed still takes its place as an empty string, so two lists can be
    // compared position by position.
    QStringList list;
    for (const char *name : {"VELUMO_BACKEND_URL", "VELUMO_ROUTES_URL", "VELUMO_ELEVATION_URL", "VELUMO_ROADS_URL",
                             "VELUMO_TILES_URL", "VELUMO_GOINGELECTRIC_URL", "VELUMO_ENBW_URL", "VELUMO_SPEEDCAMERA_URL",
                             "VELUMO_PLACES_URL"})
        list << standin.setting(QString::fromLatin1(name));
    return list;
}

// PostgreSQL keeps this file in its data directory while it runs and removes it on an orderly
// shutdown. Only the file is looked at, not a process.
bool serverRuns(const QString &folder)
{
    return QFile::exists(folder + u"/pgdata/postmaster.pid"_s);
}

/** A figure of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read. */
qint64 memoryKiB(qint64 pid, const QByteArray &name)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The file is read whole because files in /proc report a size of 0. From "VmRSS:   1234 kB"
    // the part after the colon is trimmed and split at the blank, which leaves 1234. The colon in
    // the comparison rules out longer names that begin the same way.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

/** The mailbox as a developer reads it, with the given key as the bearer. */
Reply readMailbox(Running &standin, const QString &key)
{
    // The anonymous key is sent in every case and only the bearer varies, so a different status
    // can only come from the bearer.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(standin.setting(u"VELUMO_BACKEND_URL"_s) + u"/auth/v1/mailbox"_s));
    request.setRawHeader("apikey", standin.setting(u"VELUMO_BACKEND_ANON_KEY"_s).toLatin1());
    if (!key.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + key.toLatin1());
    return Test::await(exchange(&network, request, "GET", {}));
}

} // namespace

/** velumo-standin as scripts/run uses it: from an empty folder to the printed settings, the demo
 *  accounts, a restart on the same folder, and no server left behind. */
class StandinExecutableTest : public QObject {
    Q_OBJECT

private:
    // Shared by the test slots, and removed with its contents when the test object is destroyed.
    QTemporaryDir m_folder{QDir::tempPath() + u"/velumo-exe-XXXXXX"_s};

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        // When a check fails here, Qt Test runs none of the test functions.
        QVERIFY(m_folder.isValid());
        // The stand-in's folders lie inside; the postgres user must be able to pass through.
        QFile::setPermissions(m_folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                   QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }

    // Runs the program twice on one folder. The variables before the inner block carry the keys
    // and addresses of the first run over to the second, and the end of the block makes sure that
    // the first process is gone.
    void startsFromNothingAndKeepsItsDataAcrossRestarts()
    {
        const QString data = m_folder.filePath(u"data"_s);
        const QString settingsFile = m_folder.filePath(u"settings.env"_s);
        QString anonKey;
        QString mailboxKey;
        QStringList firstAddresses;
        {
            Running standin(data, settingsFile);
            QVERIFY2(standin.setting(u"VELUMO_BACKEND_URL"_s).startsWith(u"http://127.0.0.1:"_s), standin.printed().constData());
            anonKey = standin.setting(u"VELUMO_BACKEND_ANON_KEY"_s);
            QVERIFY(!anonKey.isEmpty());
            firstAddresses = addresses(standin);
            mailboxKey = standin.setting(u"VELUMO_STANDIN_MAILBOX_KEY"_s);
            QVERIFY(mailboxKey.size() >= 32 && mailboxKey != anonKey);
            QCOMPARE(readMailbox(standin, mailboxKey).status, 200);
            QCOMPARE(readMailbox(standin, {}).status, 401);     // the anonymous key alone
            QCOMPARE(readMailbox(standin, anonKey).status, 401); // nor as the bearer
            QFile file(settingsFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), standin.printed());

            const QString anna = standin.signIn(u"anna@velumo.test"_s, u"anna-demo-1"_s);
            const QString ben = standin.signIn(u"ben@velumo.test"_s, u"ben-demo-1"_s);
            QVERIFY(!anna.isEmpty());
            QVERIFY(!ben.isEmpty());
            // The query names no user, so the single row expected has to be selected by Anna's
            // token.
            const Reply profile = standin.call("GET", u"/rest/v1/userData?select=name,trustedUsers"_s, {}, anna);
            QCOMPARE(profile.status, 200);
            QCOMPARE(profile.body.size(), size_t(1));
            QCOMPARE(profile.body[0]["name"].get<std::string>(), std::string("Anna Demo"));
            QCOMPARE(standin.call("GET", u"/rest/v1/apiKeys?select=*"_s, {}, anna).body.size(), size_t(3));
            // Each demo account has two cars, with a few hundred measurements for the chart and the fit.
            // (Their own: a car offered in a share notification is readable too.)
            const Reply annasCars = standin.call(
                "GET", u"/rest/v1/carData?select=id,name&order=name&userId=eq.6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01"_s, {}, anna);
            QCOMPARE(annasCars.body.size(), size_t(2));
            QCOMPARE(standin.call("GET", u"/rest/v1/carData?select=id&userId=eq.6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e02"_s, {}, ben)
                         .body.size(),
                     size_t(2));
            // The index is stable only because the query orders by name: 1 is the second car of
            // the two.
            const std::string zoe = annasCars.body[1]["id"].get<std::string>();
            const Reply measured = standin.call(
                "GET", u"/rest/v1/carConsumptionMeasurement?select=speed,socStart,socEnd&carConfiguration=eq.211&carId=eq."_s +
                           QString::fromStdString(zoe), {}, anna);
            QCOMPARE(measured.body.size(), size_t(260));
            for (const auto &row : measured.body)
                QVERIFY(row["speed"].get<double>() >= 25 && row["socEnd"].get<double>() < row["socStart"].get<double>());
            // The tile stand-in draws the tiles of the map.
            const QString tiles = standin.setting(u"VELUMO_TILES_URL"_s);
            QVERIFY2(tiles.startsWith(u"http://127.0.0.1:"_s) && tiles.endsWith(u"/{z}/{x}/{y}.png"_s), qPrintable(tiles));
            QNetworkAccessManager network;
            // Fills in the template, which gives a path ending in /1/1/0.png. At zoom 1 the
            // columns and rows run from 0 to 1, so this tile exists. The text is copied first
            // because replace() changes it in place.
            const QUrl tile(QString(tiles).replace(u"{z}"_s, u"1"_s).replace(u"{x}"_s, u"1"_s).replace(u"{y}"_s, u"0"_s));
            QCOMPARE(Test::await(exchange(&network, QNetworkRequest(tile), "GET", {})).status, 200);
            // This row is the proof of persistence: it is looked up by its id after the restart.
            QCOMPARE(standin.call("POST", u"/rest/v1/placeData"_s,
                                  {{"id", "kept-place"}, {"userId", "6f3c2a8e-1d4b-4e8a-9c2f-0a1b2c3d4e01"}, {"name", "Home"}},
                                  anna)
                         .status,
                     201);
            QCOMPARE(standin.terminate(), 0);
            QVERIFY(!serverRuns(data));
        }
        // The folder's secrets are readable by their owner only.
        const QFileDevice::Permissions keys = QFileInfo(data + u"/standin-keys.json"_s).permissions();
        // A missing file has no permissions at all and would pass the next check, so this one also
        // proves that the file is there.
        QVERIFY(keys.testFlag(QFileDevice::ReadOwner));
        QVERIFY(!(keys & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther)));

        Running again(data);
        QCOMPARE(again.setting(u"VELUMO_BACKEND_ANON_KEY"_s), anonKey);
        QCOMPARE(again.setting(u"VELUMO_STANDIN_MAILBOX_KEY"_s), mailboxKey);
        // The same ports as before: mail links of the first run still lead somewhere, tiles keep their URLs.
        QCOMPARE(addresses(again), firstAddresses);
        const QString anna = again.signIn(u"anna@velumo.test"_s, u"anna-demo-1"_s);
        // The seed was not applied twice (its dozen places once), and the place added was kept.
        const Reply places = again.call("GET", u"/rest/v1/placeData?select=id,name"_s, {}, anna);
        QCOMPARE(places.body.size(), size_t(13));
        const Reply kept = again.call("GET", u"/rest/v1/placeData?select=name&id=eq.kept-place"_s, {}, anna);
        QCOMPARE(kept.body.size(), size_t(1));
        QCOMPARE(kept.body[0]["name"].get<std::string>(), std::string("Home"));

        // The Google stand-ins answer any points with the Google key a signed-in user gets.
        const Reply googleKeys = again.call("GET", u"/rest/v1/apiKeys?select=key&interfaceName=eq.google"_s, {}, anna);
        QCOMPARE(googleKeys.body.size(), size_t(1));
        const QString googleKey = QString::fromStdString(googleKeys.body[0]["key"].get<std::string>());
        // One stop between origin and destination makes two legs. Json::array states that the
        // stops are a list, rather than leaving it to the library to read the nested braces as an
        // array or an object.
        const Json routeRequest = {
            {"origin", {{"location", {{"latLng", {{"latitude", 53.55}, {"longitude", 9.99}}}}}}},
            {"intermediates", Json::array({{{"via", false}, {"vehicleStopover", true},
                                            {"location", {{"latLng", {{"latitude", 52.37}, {"longitude", 9.73}}}}}}})},
            {"destination", {{"location", {{"latLng", {{"latitude", 48.78}, {"longitude", 9.18}}}}}}},
            {"travelMode", "DRIVE"}};
        const Reply route = again.callGoogle(u"VELUMO_ROUTES_URL"_s, "POST", u"/directions/v2:computeRoutes"_s,
                                             googleKey, routeRequest);
        QCOMPARE(route.status, 200);
        QCOMPARE(route.body["routes"][0]["legs"].size(), size_t(2));
        // From 53.55 to 48.78 are 4.77 degrees of latitude at about 111 km each, so roughly 530 km
        // even in a straight line. The bound of 500 km lies just below that.
        QVERIFY(route.body["routes"][0]["distanceMeters"].get<double>() > 500000.0);
        // The same request as before with another key, so the 403 can only be due to the key.
        QCOMPARE(again.callGoogle(u"VELUMO_ROUTES_URL"_s, "POST", u"/directions/v2:computeRoutes"_s, u"guess"_s,
                                  routeRequest)
                     .status,
                 403);
        // Here the key travels in the query and the header argument stays empty. %7C is the
        // encoded bar between the two points, hence two results; the second point has a negative
        // latitude.
        const Reply heights = again.callGoogle(u"VELUMO_ELEVATION_URL"_s, "GET",
                                               u"/maps/api/elevation/json?key="_s + googleKey +
                                                   u"&locations=53.55,9.99%7C-33.9,151.2"_s,
                                               QString());
        QCOMPARE(heights.body["status"].get<std::string>(), std::string("OK"));
        QCOMPARE(heights.body["results"].size(), size_t(2));
        const Reply snapped = again.callGoogle(u"VELUMO_ROADS_URL"_s, "GET",
                                               u"/v1/snapToRoads?path=53.55,9.99&interpolate=false&key="_s + googleKey,
                                               QString());
        QCOMPARE(snapped.status, 200);
        QCOMPARE(snapped.body["snappedPoints"][0]["location"]["latitude"].get<double>(), 53.55);

        // The points-of-interest stand-ins answer for the demo area with the keys a signed-in user gets.
        const auto keyOf = [&](const char *interface) {
            // Gives an empty key unless exactly one row matches, so a missing or doubled entry
            // shows up in the checks that use the key.
            const Reply rows = again.call(
                "GET", u"/rest/v1/apiKeys?select=key&interfaceName=eq."_s + QString::fromLatin1(interface), {}, anna);
            return rows.body.size() == 1 ? QString::fromStdString(rows.body[0]["key"].get<std::string>()) : QString();
        };
        const Reply stations = again.get(u"VELUMO_GOINGELECTRIC_URL"_s,
                                         u"/chargepoints/?key="_s + keyOf("goingelectric") +
                                             u"&sw_lat=48.7&sw_lng=9.1&ne_lat=48.85&ne_lng=9.3&clustering=0"_s);
        QCOMPARE(stations.body["status"].get<std::string>(), std::string("ok"));
        QVERIFY(stations.body["chargelocations"].size() > 10);
        // Asks for the same area as the request before, but this service takes its key in a header
        // instead of the query.
        const Reply enbw = again.get(u"VELUMO_ENBW_URL"_s,
                                     u"/emobility-public-api/api/v1/chargestations?grouping=true&groupingDivisor=15"
                                     "&fromLat=48.7&toLat=48.85&fromLon=9.1&toLon=9.3"_s,
                                     {{"Ocp-Apim-Subscription-Key", keyOf("enbw").toUtf8()}});
        QCOMPARE(enbw.status, 200);
        QVERIFY(enbw.body.size() > 5);
        QVERIFY(enbw.body[0]["availableChargePoints"].is_number_integer());
        // This request carries no key. The box lists south, west, north and east.
        const Reply cameras = again.get(u"VELUMO_SPEEDCAMERA_URL"_s,
                                        u"/api/4.0/pois.php?type=101,102,ts,0&z=16&box=48.0,11.3,48.3,11.8"_s);
        QVERIFY(cameras.body["pois"].size() > 5);
        const Reply found = again.callGoogle(u"VELUMO_PLACES_URL"_s, "POST", u"/v1/places:searchText"_s, googleKey,
                                             {{"textQuery", "Marienplatz"}}, "places.displayName");
        QCOMPARE(found.status, 200);
        QCOMPARE(found.body["places"][0]["displayName"]["text"].get<std::string>(), std::string("Marienplatz"));
        QCOMPARE(again.terminate(), 0);
    }

    void givesTheKeysOfAnOlderFolderAMailboxKey()
    {
        const QString data = m_folder.filePath(u"data"_s); // made by the test before: no second initdb
        const QString path = data + u"/standin-keys.json"_s;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        Json keys = Json::parse(file.readAll().toStdString());
        file.close();
        keys.erase("mailboxKey"); // as a stand-in before the mailbox had a key of its own wrote them
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(keys.dump()));
        // Closing writes out the buffered text. It has to be on disk before the process starts and
        // reads it.
        file.close();

        Running standin(data);
        // The keys that were already in the file must not be made anew along with the mailbox key.
        QCOMPARE(standin.setting(u"VELUMO_BACKEND_ANON_KEY"_s).toStdString(), keys["anonKey"].get<std::string>());
        const QString mailboxKey = standin.setting(u"VELUMO_STANDIN_MAILBOX_KEY"_s);
        QVERIFY(mailboxKey.size() >= 32);
        QCOMPARE(readMailbox(standin, mailboxKey).status, 200);
        // The new key must also have been saved, or the next start would have none to find.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(Json::parse(file.readAll().toStdString())["mailboxKey"].get<std::string>(), mailboxKey.toStdString());
        QCOMPARE(standin.terminate(), 0);
    }

    void readsLargeBodiesOnceAndGivesTheirMemoryBack()
    {
        const QString data = m_folder.filePath(u"data"_s); // made by the test before: no second initdb
        Running standin(data);
        // The figures below are those of this one process; the memory of the database server's own
        // processes is not in them.
        const qint64 pid = standin.process().processId();
        QVERIFY(!standin.setting(u"VELUMO_BACKEND_URL"_s).isEmpty());
        // The peak is measured from here on.
        QFile clear(u"/proc/%1/clear_refs"_s.arg(pid));
        QVERIFY(clear.open(QIODevice::WriteOnly));
        // On Linux, writing 5 to this file sets the peak (VmHWM) back to the current use. Without
        // it a higher peak from the start-up could hide what the bodies need.
        QCOMPARE(clear.write("5"), qint64(1));
        // The write is buffered, so it is the close that passes it to the kernel. It must come
        // before the first measurement.
        clear.close();
        const qint64 before = memoryKiB(pid, "VmRSS");
        QVERIFY(before > 0);

        // Four bodies of 50 MiB at once, each answered after it was read whole (no such table).
        constexpr qint64 kBodyBytes = 50 * 1024 * 1024;
        // The brackets and quotes take 4 bytes, so the body is exactly 52428800 bytes long and is
        // valid JSON.
        const QByteArray body = "[\"" + QByteArray(kBodyBytes - 4, 'x') + "\"]";
        QNetworkAccessManager network;
        // Each task sends its request as soon as it is created, so all four are under way before
        // the first is awaited. The manager is declared earlier and so outlives the tasks that
        // point to it.
        std::vector<QCoro::Task<Reply>> sent;
        for (int i = 0; i < 4; ++i) {
            QNetworkRequest request(QUrl(standin.setting(u"VELUMO_BACKEND_URL"_s) + u"/rest/v1/noSuchTable"_s));
            request.setRawHeader("apikey", standin.setting(u"VELUMO_BACKEND_ANON_KEY"_s).toLatin1());
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            request.setTransferTimeout(120000);
            sent.push_back(exchange(&network, request, "POST", body));
        }
        // A task cannot be copied, so it is moved into the wait.
        for (QCoro::Task<Reply> &reply : sent)
            QCOMPARE(Test::await(std::move(reply)).status, 404);

        // Each body was held about once, not copied as it grew; the memory went back afterwards.
        const qint64 peak = memoryKiB(pid, "VmHWM");
        const qint64 after = memoryKiB(pid, "VmRSS");
        // Four bodies make 204800 KiB. The peak may rise by less than one and a half times that,
        // 307200 KiB, which holding each body twice would exceed. Afterwards less than 65536 KiB
        // may remain.
        const qint64 bodiesKiB = 4 * kBodyBytes / 1024;
        QVERIFY2(peak - before < bodiesKiB + bodiesKiB / 2,
                 qPrintable(u"peak %1 KiB over %2 KiB before"_s.arg(peak - before).arg(before)));
        QVERIFY2(after - before < 64 * 1024, qPrintable(u"%1 KiB kept after %2 KiB before"_s.arg(after - before).arg(before)));
        QCOMPARE(standin.terminate(), 0);
    }

    void movesOffARememberedPortThatIsTaken()
    {
        const QString data = m_folder.filePath(u"data"_s); // made by the test before: no second initdb
        QString backendUrl;
        QString tilesUrl;
        {
            Running first(data);
            backendUrl = first.setting(u"VELUMO_BACKEND_URL"_s);
            tilesUrl = first.setting(u"VELUMO_TILES_URL"_s);
            QCOMPARE(first.terminate(), 0);
        }
        // Takes the backend's old port after the first run has released it, and holds it to the
        // end of the test, so the second run cannot have it.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost, quint16(QUrl(backendUrl).port())));
        Running second(data);
        QVERIFY2(!second.setting(u"VELUMO_BACKEND_URL"_s).isEmpty(), second.printed().constData());
        QVERIFY(second.setting(u"VELUMO_BACKEND_URL"_s) != backendUrl);
        // Only the port that is taken may change; the others stay as remembered.
        QCOMPARE(second.setting(u"VELUMO_TILES_URL"_s), tilesUrl);
        QVERIFY(!second.signIn(u"anna@velumo.test"_s, u"anna-demo-1"_s).isEmpty());
        QCOMPARE(second.terminate(), 0);
    }

    void leavesNoServerBehindWhenKilled()
    {
        const QString data = m_folder.filePath(u"data"_s); // made by the test before: no second initdb
        Running standin(data);
        QVERIFY(!standin.setting(u"VELUMO_BACKEND_URL"_s).isEmpty());
        // Shows that the file is there while the server runs; otherwise its absence at the end
        // would prove nothing.
        QVERIFY(serverRuns(data));
        standin.process().kill();
        standin.process().waitForFinished(10000);
        QTRY_VERIFY_WITH_TIMEOUT(!serverRuns(data), 30000);
    }

    void refusesWithoutAFolder()
    {
        QProcess process;
        // A port is given but no folder. The error output is not forwarded here, since the message
        // is read from it below.
        process.start(QStringLiteral(VELUMO_STANDIN_EXE), {u"--port"_s, u"0"_s});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("--data DIR is required"));
    }
};

} // namespace velumo::standin

// Provides a QCoreApplication, which the network and process classes need for their events,
// without requiring a display. The moc file is included below because the Q_OBJECT class is
// defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(velumo::standin::StandinExecutableTest)
#include "standin_executable_test.moc"
