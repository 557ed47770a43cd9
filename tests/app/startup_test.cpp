/*
 * Drives startApplication() with fake platform services and checks what it leaves behind in the
 * global data, the preferences, the screen stack and the log. A test fills a StartupServices with
 * pointers to fakes on its own stack and with callbacks that record what happened, moves it into
 * the start together with an ApplicationRoot, and waits in Test::await(). The start completes
 * before a position fix has arrived, so checks that depend on the fix poll for it. Global data and
 * code-verifier storage belong to the whole process, so init() resets both before each test.
 */
#include "app/startup.h"
#include "auth/pkce_file_storage.h"
#include "core/global_data.h"
#include "platform/keep_awake.h"
#include "platform/location_service.h"
#include "platform/preferences.h"
#include "platform/screen_orientation.h"
#include "platform/tile_store.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "ui/application_root.h"
#include "ui/loading_overlay.h"
#include "ui/screen_stack.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Table columns are stored as meta-type values, so addColumn() and QFETCH need these types known
// to Qt.
Q_DECLARE_METATYPE(velumo::LocationPermission)
Q_DECLARE_METATYPE(velumo::GeoPosition)

namespace {
// This is also the fix FakeLocationService answers with when a test sets none;
// aFreshFixIsTakenAnnouncedAndRemembered() counts on that. As a preference it reads
// "48.1374;11.5755", latitude first.
const GeoPosition kMunich{48.1374, 11.5755};

/** Calls its function at every paint of the widget it filters. */
class PaintWatch : public QObject {
public:
    // No parent is set here; whoever installs the filter has to settle who deletes it.
    explicit PaintWatch(std::function<void()> onPaint) : m_onPaint(std::move(onPaint)) {}

protected:
    // Qt calls a filter before the widget handles the event, so the function sees the state from
    // before that frame is drawn.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_onPaint();
        // The event must go on to the widget; returning true would swallow it and nothing would be
        // painted.
        return false;
    }

private:
    std::function<void()> m_onPaint;
};

// Has the signature of StartupServices::startView, so tests can hand it over directly. The pushed
// page is what brings the stack to the depth of 1 they check.
QWidget *pushPlaceholderPage(ScreenStack *stack)
{
    QWidget *page = makePlaceholderPage(stack);
    stack->push(page);
    return page;
}
} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Test::initTestEnvironment(); }
    void init()
    {
        // Without this reset, a position or language set by an earlier test would pass for the
        // result of the next start.
        resetGlobalData();
        resetPkceStorageForTests();
    }

    void runsInOrderAndAlwaysReachesTheRootView_data()
    {
        QTest::addColumn<QString>("lastLanguage"); // "-" = missing
        QTest::addColumn<LocationPermission>("permission");
        // What the fake answers when it is asked for the permission. It matters only in rows where
        // the start really asks, which permissionRequests counts.
        QTest::addColumn<LocationPermission>("requestAnswer");
        QTest::addColumn<bool>("serviceOn");
        QTest::addColumn<QString>("positionScript"); // ok | fails | never
        QTest::addColumn<QByteArray>("pkceFile");    // "-" = missing
        QTest::addColumn<AppLanguages>("language");
        QTest::addColumn<bool>("positionFound");
        QTest::addColumn<int>("permissionRequests");
        // An empty text skips the log check; it does not demand that the log stays empty.
        QTest::addColumn<QString>("logged");

        const auto granted = LocationPermission::whileInUse;
        const auto denied = LocationPermission::denied;
        const auto forever = LocationPermission::deniedForever;
        // With neither a language nor a verifier file, as at a first start, the language becomes
        // English and the fix is still taken.
        QTest::newRow("missing-language-granted") << u"-"_s << granted << granted << true << u"ok"_s << QByteArray("-")
                                                  << AppLanguages::en << true << 0 << QString();
        // A plain denial is asked about once; the answer is "granted", so the position is read and
        // the request count is 1.
        QTest::newRow("de-denied-then-granted") << u"de"_s << denied << granted << true << u"ok"_s << QByteArray("{}")
                                                << AppLanguages::de << true << 1 << QString();
        // The stored language is compared case-sensitively: "DE" does not count as "de" and gives
        // English. The second denial is final for this start, so there is one request and one log
        // line.
        QTest::newRow("upper-case-DE-denied-twice") << u"DE"_s << denied << denied << true << u"ok"_s << QByteArray("{}")
                                                    << AppLanguages::en << false << 1
                                                    << u"Keine Berechtigung für den Standort Service."_s;
        QTest::newRow("denied-then-forever") << u"en"_s << denied << forever << true << u"ok"_s << QByteArray("{}")
                                             << AppLanguages::en << false << 1
                                             << u"Standort Berechtigung sind permanent deaktiviert."_s;
        // The fake would grant the permission if asked, but after a permanent denial nobody asks:
        // the count stays 0 and the position stays unknown. The unknown language "x" gives
        // English.
        QTest::newRow("denied-forever-no-request") << u"x"_s << forever << granted << true << u"ok"_s << QByteArray("{}")
                                                   << AppLanguages::en << false << 0
                                                   << u"Standort Berechtigung sind permanent deaktiviert."_s;
        // The permission alone is not enough: with the service switched off, no position is found
        // and no permission is requested.
        QTest::newRow("service-off") << u"de"_s << granted << granted << false << u"ok"_s << QByteArray("{}")
                                     << AppLanguages::de << false << 0 << u"Standort Service ist nicht aktiviert."_s;
        // The fake answers, but without a position. That is a different path from the next row,
        // where no answer comes at all.
        QTest::newRow("position-request-fails") << u"de"_s << granted << granted << true << u"fails"_s
                                                << QByteArray("{}") << AppLanguages::de << false << 0
                                                << u"position request failed"_s;
        QTest::newRow("position-never-answers") << u"-"_s << granted << granted << true << u"never"_s
                                                << QByteArray("{}") << AppLanguages::en << false << 0
                                                << u"no position within"_s;
        // "[]" is valid JSON but an array, so this row reaches the check for an object and not a
        // parse error. The start logs it and still ends with a usable verifier storage.
        QTest::newRow("damaged-pkce-file") << u"de"_s << granted << granted << true << u"ok"_s << QByteArray("[]")
                                           << AppLanguages::de << true << 0
                                           << u"code-verifier file: the code-verifier file does not hold a JSON object"_s;
    }
    void runsInOrderAndAlwaysReachesTheRootView()
    {
        QFETCH(QString, lastLanguage);
        QFETCH(LocationPermission, permission);
        QFETCH(LocationPermission, requestAnswer);
        QFETCH(bool, serviceOn);
        QFETCH(QString, positionScript);
        QFETCH(QByteArray, pkceFile);
        QFETCH(AppLanguages, language);
        QFETCH(bool, positionFound);
        QFETCH(int, permissionRequests);
        QFETCH(QString, logged);

        QTemporaryDir dir;
        const QString pkcePath = dir.filePath(u"supabase_pkce_storage.json"_s);
        // For "-" no file is created, so the start meets a path that does not exist yet.
        if (pkceFile != "-") {
            QFile file(pkcePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pkceFile);
        }
        auto preferences = std::make_unique<MemoryPreferences>();
        if (lastLanguage != u"-"_s)
            preferences->setString(u"lastLanguage"_s, lastLanguage);
        // Stored beforehand so that the check of userLastLoggedIn shows that the start loads it.
        preferences->setString(u"userLastLoggedIn"_s, u"driver@example.org"_s);
        // Ownership moves into the start through openPreferences, so this plain pointer is the
        // test's only way to read the store afterwards.
        MemoryPreferences *prefs = preferences.get();

        FakeKeepAwake keepAwake;
        FakeLocationService location;
        location.permission = permission;
        location.requestAnswer = requestAnswer;
        location.serviceEnabled = serviceOn;
        // An empty optional makes the request fail. The "never" row keeps a position here, but
        // neverAnswers holds it back.
        location.position = positionScript == u"fails"_s ? std::nullopt : std::optional(kMunich);
        location.neverAnswers = positionScript == u"never"_s;
        DesktopScreenOrientation orientation;
        bool tileLayerCreated = false;
        bool tileStoreHandedOver = false;

        StartupServices services;
        services.keepAwake = &keepAwake;
        services.location = &location;
        services.orientation = &orientation;
        // Hands the store over by moving it out of the local variable, so it works once; a second
        // call would return a null pointer.
        services.openPreferences = [&preferences] { return std::move(preferences); };
        services.pkceFilePath = pkcePath;
        services.tileDatabasePath = dir.filePath(u"tiles.sqlite"_s);
        services.tileLayerInit = [&] { tileLayerCreated = true; };
        services.tileStoreOpened = [&](TileStore *store) { tileStoreHandedOver = store != nullptr; };
        services.startView = pushPlaceholderPage;
        // Short, because the "never" row has to sit through the whole limit before its message is
        // logged.
        services.positionTimeout = 200ms;

        ApplicationRoot root(nullptr);
        // Shown before the start, so the last check of this test proves that the start itself
        // takes the overlay down.
        root.overlayHost()->showOverlay();
        Test::LogCapture capture;
        const StartupResult result = Test::await(startApplication(std::move(services), &root));

        QCOMPARE(globalData().languageTexts.language, language);
        // The language in use is written back, so a row that begins with "DE" or with nothing ends
        // with "en" in the store.
        QCOMPARE(prefs->getString(u"lastLanguage"_s), std::optional<QString>(language == AppLanguages::de ? u"de"_s : u"en"_s));
        QCOMPARE(globalData().userLastLoggedIn, u"driver@example.org"_s);
        // The window does not wait for the fix: it comes (or fails) afterwards.
        if (positionFound) {
            // Polls with the event loop running, since the fix is delivered after
            // startApplication() has completed.
            QTRY_COMPARE(globalData().currentPosition, kMunich);
            QCOMPARE(prefs->getString(u"lastPosition"_s), std::optional<QString>(u"48.1374;11.5755"_s));
        }
        // The message may also come after the start. Waiting for it means the next comparison
        // looks at the position after the attempt has failed, not while it is still open.
        if (!logged.isEmpty())
            QTRY_VERIFY2(capture.contains(logged), qPrintable(capture.lines().join(u'\n')));
        QCOMPARE(globalData().currentPosition, positionFound ? kMunich : GeoPosition{});
        QCOMPARE(location.permissionRequests, permissionRequests);
        QCOMPARE(keepAwake.enableCalls, 1);
        // Compares the whole list, so an extra orientation or a different order fails too.
        QCOMPARE(orientation.preferred,
                 (std::vector<DeviceOrientation>{DeviceOrientation::portraitUp, DeviceOrientation::portraitDown}));
        QVERIFY(tileLayerCreated);
        QVERIFY(tileStoreHandedOver);
        QVERIFY(result.tileStore);
        QVERIFY(pkceStorage());
        // Exactly one page: the start view was pushed, and pushed once.
        QCOMPARE(root.screens()->depth(), 1);
        QVERIFY(!root.overlayHost()->isOverlayShown());
    }

    void startsAtOnceWhereTheDriverWasLast_data()
    {
        QTest::addColumn<QString>("remembered"); // the preference "lastPosition"; "-" = none
        // The platform's answer is a separate source from the preference, which lets a row set the
        // two against each other.
        QTest::addColumn<bool>("platformKnows");  // the platform's last known position is Berlin
        QTest::addColumn<GeoPosition>("start");
        const GeoPosition berlin{52.52, 13.405};
        QTest::newRow("nothing-known") << u"-"_s << false << GeoPosition{};
        QTest::newRow("remembered") << u"48.1374;11.5755"_s << false << kMunich;
        // Both sources are known and disagree; the platform's Berlin wins over the remembered
        // Munich.
        QTest::newRow("platform-knows-better") << u"48.1374;11.5755"_s << true << berlin;
        // The separator is right but the parts are not numbers, so the text counts as nothing
        // known.
        QTest::newRow("damaged-preference") << u"north;east"_s << false << GeoPosition{};
        // Both parts are numbers, but a latitude ends at 90 degrees, so 123.0 is refused and the
        // position stays at its default.
        QTest::newRow("out-of-range") << u"123.0;11.0"_s << false << GeoPosition{};
    }
    void startsAtOnceWhereTheDriverWasLast()
    {
        QFETCH(QString, remembered);
        QFETCH(bool, platformKnows);
        QFETCH(GeoPosition, start);
        QTemporaryDir dir;
        auto preferences = std::make_unique<MemoryPreferences>();
        if (remembered != u"-"_s)
            preferences->setString(u"lastPosition"_s, remembered);
        FakeLocationService location;
        location.neverAnswers = true; // no fix comes while the window opens
        if (platformKnows)
            location.lastKnown = GeoPosition{52.52, 13.405};
        // Keep-awake, orientation and the tile callbacks are left unset; the start has to manage
        // without them.
        StartupServices services;
        services.location = &location;
        services.openPreferences = [&preferences] { return std::move(preferences); };
        services.pkceFilePath = dir.filePath(u"pkce.json"_s);
        services.tileDatabasePath = dir.filePath(u"tiles.sqlite"_s);
        services.startView = pushPlaceholderPage;
        // Longer than any test run: if the start waited for the fix, this test would hang instead
        // of passing late.
        services.positionTimeout = std::chrono::hours(1);
        ApplicationRoot root(nullptr);

        Test::await(startApplication(std::move(services), &root)); // completes without the fix

        QCOMPARE(root.screens()->depth(), 1);
        QCOMPARE(globalData().currentPosition, start);
        // One request shows that the start did ask for a fix, and did not settle for the
        // remembered place.
        QCOMPARE(location.positionRequests, 1); // asked for, still under way
    }

    void theFirstScreenIsDrawnBeforeThePlatformServicesStart()
    {
        // With the window shown, the keep-awake request, the position source and the tile cache wait
        // for the start view's first frame; then each of them starts.
        QTemporaryDir dir;
        FakeKeepAwake keepAwake;
        FakeLocationService location;
        location.lastKnown = GeoPosition{52.52, 13.405};
        location.neverAnswers = true;
        StartupServices services;
        services.keepAwake = &keepAwake;
        services.location = &location;
        services.openPreferences = [] { return std::make_unique<MemoryPreferences>(); };
        services.pkceFilePath = dir.filePath(u"pkce.json"_s);
        services.tileDatabasePath = dir.filePath(u"tiles.sqlite"_s);
        services.positionTimeout = std::chrono::hours(1);
        bool storeHandedOver = false;
        services.tileStoreOpened = [&](TileStore *) { storeHandedOver = true; };
        int paints = 0;
        QString startedAtFirstPaint;
        // Created without a parent because the start view does not exist yet; startView below
        // makes the view its owner.
        auto *paintWatch = new PaintWatch([&] {
            // Only the first paint takes the snapshot. Later paints may come after the services
            // have started and would overwrite it with other counts.
            if (paints++ == 0)
                startedAtFirstPaint = u"keep-awake %1, last known %2, fix %3, store %4"_s.arg(keepAwake.enableCalls)
                                          .arg(location.lastKnownRequests)
                                          .arg(location.positionRequests)
                                          .arg(storeHandedOver);
        });
        services.startView = [paintWatch](ScreenStack *stack) {
            QWidget *view = pushPlaceholderPage(stack);
            // The view now deletes the filter along with itself, so the filter cannot outlive the
            // widget it watches.
            paintWatch->setParent(view);
            view->installEventFilter(paintWatch);
            return view;
        };
        ApplicationRoot root(nullptr);
        root.resize(410, 900);
        // A hidden window gets no paint events. The other tests leave the root hidden, and their
        // starts complete without a first frame.
        root.show();

        const StartupResult result = Test::await(startApplication(std::move(services), &root));

        // All four counts are 0 at the first paint. An empty text here would mean that the view
        // was never painted at all.
        QCOMPARE(startedAtFirstPaint, u"keep-awake 0, last known 0, fix 0, store 0"_s);
        // From here on the checks show the other half: by the time the start has completed, each
        // service has been started once.
        QCOMPARE(keepAwake.enableCalls, 1);
        QCOMPARE(location.lastKnownRequests, 1);
        QCOMPARE(location.positionRequests, 1);
        // No fix ever comes in this test, so this value can only be the platform's last known
        // position.
        QCOMPARE(globalData().currentPosition, (GeoPosition{52.52, 13.405}));
        QVERIFY(result.tileStore);
        QVERIFY(storeHandedOver);
    }

    void aFreshFixIsTakenAnnouncedAndRemembered()
    {
        // init() has reset the global data, and the fix can only be remembered where a store is
        // present.
        globalData().setPreferences(std::make_unique<MemoryPreferences>());
        FakeLocationService location;
        // Has to be connected before the fix is taken, or the single announcement would be missed.
        QSignalSpy announced(&PositionFixes::instance(), &PositionFixes::arrived);
        QVERIFY(Test::await(takeFreshPosition(&location, 5s)));
        QCOMPARE(globalData().currentPosition, kMunich);
        QCOMPARE(announced.size(), 1);
        QCOMPARE(globalData().preferences()->getString(u"lastPosition"_s), std::optional<QString>(u"48.1374;11.5755"_s));

        // The (0, 0) of "nothing known" is never remembered as a place.
        rememberPosition(*globalData().preferences(), GeoPosition{});
        QCOMPARE(globalData().preferences()->getString(u"lastPosition"_s), std::optional<QString>(u"48.1374;11.5755"_s));
    }

    // Preferences, verifier file and tile cache all fail in the same start. Each failure is
    // logged, and the start still reaches its first screen.
    void goesOnInAFolderThatCannotBeWritten()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(u"file"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FakeLocationService location;
        StartupServices services;
        services.location = &location;
        // A null pointer says that no store could be opened. The check of
        // globalData().preferences() below shows that another store takes its place.
        services.openPreferences = [] { return std::unique_ptr<Preferences>(); }; // the store cannot be used
        // A regular file where the folder should be: nothing can be written below it.
        services.pkceFilePath = dir.filePath(u"file/supabase_pkce_storage.json"_s);
        services.tileDatabasePath = dir.filePath(u"file/tiles.sqlite"_s);
        services.startView = pushPlaceholderPage;
        bool tileStoreHandedOver = false;
        // Notes any call, even one with a null pointer, because without a store the callback must
        // not run at all.
        services.tileStoreOpened = [&](TileStore *) { tileStoreHandedOver = true; };
        ApplicationRoot root(nullptr);
        Test::LogCapture capture;
        const StartupResult result = Test::await(startApplication(std::move(services), &root));
        QVERIFY(!result.tileStore);
        QVERIFY(!tileStoreHandedOver);
        QCOMPARE(root.screens()->depth(), 1); // the first screen comes without the cache
        QVERIFY(globalData().preferences());
        // Three messages, one for each part, show that a failed part does not keep the later ones
        // from being tried.
        QVERIFY(capture.contains(u"startApplication - tile cache"_s));
        QVERIFY(capture.contains(u"startApplication - preferences"_s));
        QVERIFY(capture.contains(u"startApplication - code-verifier file"_s));
        QVERIFY(!pkceStorage()); // sign-up and reset then report that no verifier can be kept
        QCOMPARE(root.screens()->depth(), 1);
    }
};

// The tests create widgets, which need a GUI application. The class is defined in a .cpp file, so
// its moc output is included below.
QTEST_MAIN(StartupTest)
#include "startup_test.moc"
