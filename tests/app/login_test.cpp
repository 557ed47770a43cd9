#include "account_test_support.h"

#include "app/login_screen_controller.h"
#include "auth/auth_session.h"
#include "auth/log_out.h"
#include "backend/api_keys.h"
#include "backend/triplogs.h"
#include "model/map_form.h"
#include "model/uuid.h"
#include "standin/google_standin.h"
#include "support/log_capture.h"
#include "support/test_data.h"

#include <QtTest>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** The session text with its access token made to look expired. */
QString expired(const QString &sessionJson)
{
    Json json = parseJsonText(sessionJson.toUtf8(), "session");
    json["expires_at"] = QDateTime::currentSecsSinceEpoch() - 10;
    return QString::fromUtf8(toJsonText(json));
}

QString refreshTokenOf(const QString &sessionJson)
{
    if (sessionJson.isEmpty())
        return {};
    return fromStd(parseJsonText(sessionJson.toUtf8(), "session").at("refresh_token").get<std::string>());
}

/** The tables the REST requests went to, in order, a table repeated by consecutive requests once. */
QStringList restTables(const QList<standin::LoggedRequest> &log)
{
    QStringList tables;
    for (const auto &request : log) {
        if (!request.path.startsWith(u"/rest/v1/"_s))
            continue;
        const QString table = request.path.mid(9);
        if (tables.isEmpty() || tables.last() != table)
            tables.append(table);
    }
    return tables;
}

/** A stored route from Munich to Stuttgart, as the navigation screen leaves it under "routeData". */
QString storedRouteText()
{
    RouteData route;
    route.routePoints[0].routePointName = u"Munich"_s;
    route.routePoints[0].routePointCoordinates = LatLng{48.1374, 11.5755};
    route.routePoints[1].routePointName = u"Stuttgart"_s;
    route.routePoints[1].routePointCoordinates = LatLng{48.7758, 9.1829};
    return QString::fromUtf8(toJsonText(route.toMap()));
}

/** A load step that closes the screen, as a log-out or the window's end would. */
QCoro::Task<> hideView(Test::FakeAccountView *view)
{
    view->shown = false;
    co_return;
}

} // namespace

/** The log-in against the backend stand-in: the automatic log-in from the stored session, the typed
 *  log-in with its refusals, the loads after it and the offer of a stored route. */
class LoginTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Test::AccountEnvironment> m_env;
    std::unique_ptr<standin::GoogleStandin> m_google;
    std::unique_ptr<Test::FakeAccountView> m_view;
    std::unique_ptr<LoginScreenController> m_login;

    Test::BackendFixture &fixture() { return m_env->fixture(); }

    /** A fresh account with a user row. */
    Test::UserSession userWithRow(const QString &name)
    {
        const auto user = fixture().newUser(name);
        m_env->addUserRow(user);
        return user;
    }

    /** The session text the client stores after signing `user` in, the client then reset. */
    QString signedInSessionText(const Test::UserSession &user)
    {
        m_env->reset();
        const auto session = Test::await(authClient().signInWithPassword(user.email, user.password));
        if (!session.ok())
            qFatal("sign-in failed: %s", qPrintable(session.failure().detail));
        return m_env->storedSession();
    }

    void openScreen(const QString &storedSession = {})
    {
        m_login.reset();
        m_env->reset(storedSession);
        m_view = std::make_unique<Test::FakeAccountView>();
        m_login = std::make_unique<LoginScreenController>(*m_view);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_env = std::make_unique<Test::AccountEnvironment>();
        m_google = fixture().startGoogleStandin();
    }

    void cleanup()
    {
        m_login.reset();
        m_view.reset();
        m_env->tearDown();
        fixture().clearRequestLog();
    }

    void cleanupTestCase()
    {
        m_env.reset();
        m_google.reset();
    }

    void autoLoginRefreshesAnExpiredSessionOnceAndNeverShowsTheForm()
    {
        const auto user = userWithRow(u"auto"_s);
        const QString stored = expired(signedInSessionText(user));
        openScreen(stored);
        fixture().clearRequestLog();

        Test::await(m_login->attemptAutoLogin());

        QCOMPARE(m_env->tokenRequests(u"refresh_token"_s), 1);
        QCOMPARE(m_env->tokenRequests(u"password"_s), 0);
        const QString rewritten = m_env->storedSession();
        QVERIFY(!rewritten.isEmpty());
        QVERIFY(refreshTokenOf(rewritten) != refreshTokenOf(stored)); // the spent token is not kept
        QVERIFY(m_login->state().autoLoginPending);                   // the form was never shown
        QCOMPARE(m_view->homeScreens, 1);
        QCOMPARE(m_login->email().text(), user.email);
        QCOMPARE(globalData().currentUser->id, user.userId);
        QCOMPARE(m_env->preferences().getString(u"userLastLoggedIn"_s), std::optional<QString>(user.email));
    }

    void autoLoginWithARefreshTokenSpentLongAgoDropsTheSessionAndShowsTheForm()
    {
        const auto user = userWithRow(u"spent"_s);
        const QString first = signedInSessionText(user);
        // Spent twice, longer ago than the service's reuse interval: the stored token is neither the
        // parent of the current one nor recent, so the service refuses it.
        QVERIFY(Test::await(authClient().refreshSession()).ok());
        QVERIFY(Test::await(authClient().refreshSession()).ok());
        fixture().sqlExec(u"UPDATE auth.refresh_tokens SET revoked_at = revoked_at - interval '11 seconds' "
                          u"WHERE user_id = $1::uuid"_s,
                          {user.userId});
        openScreen(expired(first));
        globalData().userLastLoggedIn = u"last@velumo.test"_s;
        Test::LogCapture log;

        m_login->start();
        QVERIFY(QTest::qWaitFor([&] { return !m_login->state().autoLoginPending; }));

        QVERIFY(m_env->storedSession().isEmpty());
        QVERIFY(!authClient().currentSession());
        QVERIFY(log.contains(u"error: LoginScreen - _attemptAutoLogin: "_s));
        QCOMPARE(m_login->email().text(), u"last@velumo.test"_s);
        QCOMPARE(m_view->homeScreens, 0);
        QVERIFY(!log.contains(refreshTokenOf(first)));
    }

    void aConfirmedAccountWithoutARowGetsOneAtItsFirstLogIn_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("stored-session") << true;
        QTest::newRow("typed") << false;
    }
    void aConfirmedAccountWithoutARowGetsOneAtItsFirstLogIn()
    {
        QFETCH(bool, automatic);
        // Its sign-up kept the profile; the confirmation never reached a redirect server of this app.
        const auto user = fixture().newUser(u"norow"_s);
        fixture().sqlExec(u"UPDATE auth.users SET raw_user_meta_data = $2::jsonb WHERE id = $1::uuid"_s,
                          {user.userId, u"{\"name\":\"Nora Row\",\"city\":\"Köln\",\"language\":\"de\"}"_s});
        openScreen(automatic ? signedInSessionText(user) : QString());
        Test::await(m_login->attemptAutoLogin());
        if (!automatic) {
            m_login->email().setText(user.email);
            m_login->password().setText(user.password);
            Test::await(m_login->logIn());
        }

        QCOMPARE(m_view->homeScreens, 1);
        QCOMPARE(globalData().currentUser->id, user.userId);
        QCOMPARE(globalData().currentUser->name, u"Nora Row"_s);
        const auto rows = fixture().sqlRows(u"SELECT name, city, language, email FROM public.\"userData\" WHERE id = $1"_s,
                                            {user.userId});
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(fromStd(rows[0].at("city").get<std::string>()), u"Köln"_s);
        QCOMPARE(fromStd(rows[0].at("language").get<std::string>()), u"de"_s);
        QCOMPARE(fromStd(rows[0].at("email").get<std::string>()), user.email.toLower());
    }

    void anUnreachableServiceAtStartKeepsTheStoredSession()
    {
        const auto user = userWithRow(u"outage"_s);
        const QString stored = expired(signedInSessionText(user));
        openScreen(stored);
        standin::Fault outage = standin::Fault::dropped("POST", u"/auth/v1/token"_s);
        outage.times = 0; // every try, until cleared
        fixture().backend().server().addFault(outage);
        Test::LogCapture log;

        Test::await(m_login->attemptAutoLogin());

        QVERIFY(!m_login->state().autoLoginPending); // the form, to try again
        QCOMPARE(m_view->homeScreens, 0);
        QCOMPARE(m_env->storedSession(), stored); // not logged out by the outage
        QVERIFY(log.contains(u"the session is kept"_s));
        fixture().backend().server().clearFaults();

        // The next start, with the service back, logs in with it.
        openScreen(stored);
        Test::await(m_login->attemptAutoLogin());
        QCOMPARE(m_view->homeScreens, 1);
        QCOMPARE(globalData().currentUser->id, user.userId);
    }

    void withoutAStoredSessionTheFormShowsAtOnce_data()
    {
        QTest::addColumn<bool>("emptyTextStored");
        QTest::newRow("nothing-stored") << false;
        QTest::newRow("empty-text-stored") << true;
    }
    void withoutAStoredSessionTheFormShowsAtOnce()
    {
        QFETCH(bool, emptyTextStored);
        const QString name = QString::fromLatin1(AuthClient::kSessionSecretName);
        openScreen();
        if (emptyTextStored)
            QVERIFY(Test::await(m_env->secrets().write(name, QString())).ok());
        fixture().clearRequestLog();
        Test::LogCapture log;

        Test::await(m_login->attemptAutoLogin());

        QVERIFY(!m_login->state().autoLoginPending);
        QVERIFY(fixture().requestLog().isEmpty()); // neither a refresh nor a sign-out
        QVERIFY(log.errors().isEmpty());
        // Empty text counts as no session and is left as it is.
        QCOMPARE(m_env->secrets().values().contains(name), emptyTextStored);
    }

    void refusedLogInShowsTheErrorAndKeepsNoSession_data()
    {
        QTest::addColumn<bool>("withRow");
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<QString>("logged");
        QTest::newRow("wrong-password") << true << false << u"Invalid login credentials"_s;
    }
    void refusedLogInShowsTheErrorAndKeepsNoSession()
    {
        QFETCH(bool, withRow);
        QFETCH(bool, rightPassword);
        QFETCH(QString, logged);
        const auto user = withRow ? userWithRow(u"refused"_s) : fixture().newUser(u"refused"_s);
        openScreen();
        Test::await(m_login->attemptAutoLogin());
        m_login->email().setText(user.email);
        m_login->password().setText(rightPassword ? user.password : u"not-the-password"_s);
        Test::LogCapture log;

        Test::await(m_login->logIn());

        QCOMPARE(m_view->messages.size(), 1);
        QCOMPARE(m_view->messages[0].title, u"Error in login process"_s);
        QCOMPARE(m_view->messages[0].text,
                 u"Something went wrong while logging in, please check your username and password!"_s);
        QVERIFY(!m_view->overlay);
        QVERIFY(!m_login->state().busy);
        QCOMPARE(m_view->homeScreens, 0);
        QVERIFY(m_env->storedSession().isEmpty());
        QVERIFY(!authClient().currentSession());
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log.lines().join(u'\n')));
        QCOMPARE(log.contains(u"error: FUNCTION: "_s), !logged.isEmpty());
        QVERIFY(!log.contains(user.password));
    }

    void logInRunsTheTenLoadsAndOpensTheHomeScreen()
    {
        const auto user = userWithRow(u"loads"_s);
        openScreen();
        Test::await(m_login->attemptAutoLogin());
        m_login->email().setText(user.email);
        m_login->password().setText(user.password);
        fixture().clearRequestLog();

        QCoro::Task<> first = m_login->logIn();
        QVERIFY(m_login->state().busy);
        Test::await(m_login->logIn()); // a second press while the first runs does nothing
        Test::await(std::move(first));

        QCOMPARE(m_env->tokenRequests(u"password"_s), 1);
        QCOMPARE(m_view->homeScreens, 1);
        QCOMPARE(m_view->overlayShows, 1);
        // The loads run side by side; the purge of the last routes reads them only once the global
        // parameters, which say how many stay, have come.
        const QList<standin::LoggedRequest> requests = fixture().requestLog();
        QStringList tables;
        qsizetype parameters = -1;
        qsizetype purge = -1;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            if (!requests[i].path.startsWith(u"/rest/v1/"_s))
                continue;
            const QString table = requests[i].path.mid(9);
            tables.append(table);
            if (table == u"globalParameter"_s)
                parameters = i;
            if (table == u"personalRoutesHeader"_s && requests[i].queryItem(u"lastRoute") == u"eq.true"_s)
                purge = i;
        }
        QCOMPARE(tables.first(), u"userData"_s);
        QCOMPARE(tables.count(u"personalRoutesHeader"_s), 2); // the purge's and the personal routes'
        tables.removeDuplicates();
        tables.sort();
        QCOMPARE(tables, QStringList({u"apiKeys"_s, u"carData"_s, u"globalParameter"_s, u"personalRoutesHeader"_s,
                                      u"placeData"_s, u"placeDataShared"_s, u"routeConfiguration"_s, u"triplogs"_s,
                                      u"userData"_s}));
        QVERIFY(parameters >= 0 && purge > parameters);
        QVERIFY(!m_env->storedSession().isEmpty());
        QCOMPARE(m_env->preferences().getString(u"userLastLoggedIn"_s), std::optional<QString>(user.email));
        QVERIFY(!apiKeyFor(Interfaces::google).isEmpty());
        QVERIFY(m_view->questions.isEmpty()); // no stored route, no question
    }

    void logInTakesTheUsersLanguage()
    {
        const auto user = fixture().newUser(u"german"_s);
        m_env->addUserRow(user, u"Greta"_s, u"de"_s);
        openScreen();
        Test::await(m_login->attemptAutoLogin());
        m_login->email().setText(user.email);
        m_login->password().setText(user.password);
        Test::await(m_login->logIn());
        QCOMPARE(globalData().languageTexts.language, AppLanguages::de);
        QCOMPARE(globalData().languageTexts.login, u"Einloggen"_s);
    }

    void storedRouteIsOfferedAfterTheLoads_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("temporaryTriplog");
        QTest::newRow("no") << false << true;
        QTest::newRow("yes-with-temporary-trip-log") << true << true;
        QTest::newRow("yes-without-temporary-trip-log") << true << false;
    }
    void storedRouteIsOfferedAfterTheLoads()
    {
        QFETCH(bool, answer);
        QFETCH(bool, temporaryTriplog);
        const auto user = userWithRow(u"resume"_s);
        QString triplogId;
        if (temporaryTriplog) {
            (void)signedInSessionText(user);
            globalData().currentUser->id = user.userId;
            auto triplog = std::make_shared<Triplog>();
            triplog->name = u"Drive in progress"_s;
            triplogId = triplog->id;
            Test::await(storeTriplog(triplog, true));
        }
        openScreen();
        const QString routeText = storedRouteText();
        m_env->preferences().setString(u"routeData"_s, routeText);
        Test::await(m_login->attemptAutoLogin());
        m_login->email().setText(user.email);
        m_login->password().setText(user.password);
        m_view->answers.push_back(answer);
        m_google->server().clearRequestLog();
        fixture().clearRequestLog();
        Test::LogCapture log;

        Test::await(m_login->logIn());

        QCOMPARE(m_view->questions, QStringList({u"Saved route available!"_s}));
        QCOMPARE(m_view->homeScreens, 1);
        int routeRequests = 0;
        for (const auto &request : m_google->server().requestLog())
            routeRequests += request.path == QString::fromLatin1(standin::GoogleStandin::kRoutesPath);
        const GlobalLists &lists = globalLists();
        if (!answer) {
            QCOMPARE(m_env->preferences().getString(u"routeData"_s), std::optional<QString>(QString()));
            QCOMPARE(routeRequests, 0);
            // The deletion of the temporary trip logs is started, not awaited: wait for its answer.
            QVERIFY(QTest::qWaitFor([&] { return log.contains(u"debug: DELETE /rest/v1/triplogs"_s); }));
            QVERIFY(fixture()
                        .sqlRows(u"SELECT id FROM public.triplogs WHERE \"userId\" = $1"_s, {user.userId})
                        .empty());
            return;
        }
        // The calculation counted one Google call; the count is started, not awaited.
        QVERIFY(QTest::qWaitFor([&] { return log.contains(u"debug: POST /rest/v1/googleApiCounter"_s); }));
        // "Yes" keeps the stored route, so the offer comes again until a screen clears it.
        QCOMPARE(m_env->preferences().getString(u"routeData"_s), std::optional<QString>(routeText));
        QCOMPARE(routeRequests, 1);
        QVERIFY(!m_view->overlay);
        if (temporaryTriplog) {
            QCOMPARE(lists.currentTriplog->id, triplogId);
            QCOMPARE(lists.currentTriplog->triplogState, TriplogState::active);
            QCOMPARE(lists.currentRoute->routePoints.first().routePointName, u"Munich"_s);
            QCOMPARE(lists.currentRoute->modelState, ModelState::filled);
            QVERIFY(!lists.calculatedRouteList.isEmpty());
            // The new account has no car: the energy step fails, is logged, and the home screen opens.
            QVERIFY(log.contains(u"error: LoginScreen - _logInSuccessfully: "_s));
        } else {
            QVERIFY(log.contains(u"error: LoginScreen - _logInSuccessfully: no temporary trip log is stored"_s));
            QCOMPARE(lists.currentTriplog->triplogState, TriplogState::empty);
            QVERIFY(lists.currentRoute->routePoints.first().routePointName.isEmpty());
        }
    }

    // A trip-log row that no load can read (a type that names no value) must cost the driver only
    // the trip logs: the loads after it run, the overlay goes and the home screen opens.
    void aTripLogRowThatCannotBeReadDoesNotStopTheLogIn_data()
    {
        QTest::addColumn<bool>("temporary");
        QTest::newRow("regular-trip-log") << false;
        QTest::newRow("temporary-trip-log-of-a-resumed-route") << true;
    }
    void aTripLogRowThatCannotBeReadDoesNotStopTheLogIn()
    {
        QFETCH(bool, temporary);
        const auto user = userWithRow(u"badtrip"_s);
        fixture().sqlExec(u"INSERT INTO public.triplogs (id, \"userId\", name, \"tempTriplog\", \"tripLogType\") "
                          "VALUES ($1, $2, 'Broken', $3::boolean, 'business')"_s,
                          {newUuid(), user.userId, temporary ? u"true"_s : u"false"_s});
        openScreen();
        if (temporary) {
            m_env->preferences().setString(u"routeData"_s, storedRouteText());
            m_view->answers.push_back(true);
        }
        Test::await(m_login->attemptAutoLogin());
        m_login->email().setText(user.email);
        m_login->password().setText(user.password);
        fixture().clearRequestLog();
        Test::LogCapture log;

        Test::await(m_login->logIn());

        // The home screen replaces the log-in screen and its overlay.
        QCOMPARE(m_view->homeScreens, 1);
        const QStringList tables = restTables(fixture().requestLog());
        QVERIFY(tables.contains(u"routeConfiguration"_s));
        QVERIFY(globalLists().triplogList.isEmpty());
        QVERIFY(log.contains(u"error: DatabaseBackendSupabase - tripLogLoad: "_s));
        if (temporary) {
            // The resumption gives up on the stored route and goes on with a new one.
            QVERIFY(log.contains(u"error: LoginScreen - _logInSuccessfully: SupaBaseDatabaseBackend - tripLogLoad: "_s));
            QCOMPARE(globalLists().currentTriplog->triplogState, TriplogState::empty);
            QVERIFY(globalLists().currentRoute->routePoints.first().routePointName.isEmpty());
            QVERIFY(!m_view->overlay);
            // The calculation's usage count is started, not awaited: let it finish here.
            QVERIFY(QTest::qWaitFor([&] { return log.contains(u"debug: POST /rest/v1/googleApiCounter"_s); }));
        }
    }

    void logOutEndsTheSessionAtTheServiceAndForgetsTheUser()
    {
        const auto user = userWithRow(u"logout"_s);
        openScreen();
        Test::await(m_login->attemptAutoLogin());
        m_login->email().setText(user.email);
        m_login->password().setText(user.password);
        Test::await(m_login->logIn());
        QCOMPARE(m_view->homeScreens, 1);
        const QString refreshToken = refreshTokenOf(m_env->storedSession());
        globalLists().carList.append(std::make_shared<CarData>());
        globalData().hasUnreadNotifications = true;
        globalData().notificationTimer = std::make_unique<QTimer>();
        globalData().notificationTimer->start(60000);
        LocalHttpServer::setPort(0);
        fixture().clearRequestLog();

        // A table read that starts while the log-out runs goes out without the old session: the
        // tables would take its access token until it expires.
        QCoro::Task<> loggingOut = logOutUser();
        const auto rows = Test::await(
            databaseBackend().client->fetch(databaseBackend().client->from(u"carData"_s).select(u"id"_s)));
        Test::await(std::move(loggingOut));
        QVERIFY(!rows.ok() || rows.value().empty()); // as nobody: refused, or no rows
        bool read = false;
        for (const auto &request : fixture().requestLog()) {
            if (!request.path.startsWith(u"/rest/v1/"_s))
                continue;
            read = true;
            QVERIFY2(!request.note.contains(user.userId), qPrintable(request.path + u": "_s + request.note));
        }
        QVERIFY(read);

        QVERIFY(m_env->storedSession().isEmpty());
        QVERIFY(!authClient().currentSession());
        QCOMPARE(globalData().currentUser->modelState, ModelState::empty);
        QVERIFY(globalData().currentUser->id.isEmpty());
        QVERIFY(!globalData().notificationTimer->isActive());
        QVERIFY(!globalData().hasUnreadNotifications);
        QVERIFY(globalLists().carList.isEmpty());
        QVERIFY(QTest::qWaitFor([] { return localRedirectServerRunning(); }));
        // The service ended the session: its refresh token no longer renews anything.
        Test::RawRequest refresh;
        refresh.method = "POST";
        refresh.path = u"/auth/v1/token?grant_type=refresh_token"_s;
        refresh.body = "{\"refresh_token\":\"" + refreshToken.toUtf8() + "\"}";
        refresh.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
        QCOMPARE(fixture().send(refresh).status, 400);
    }

    void logInStopsWhenTheScreenIsClosedDuringTheLoads()
    {
        const auto user = userWithRow(u"closed"_s);
        openScreen();
        Test::await(m_login->attemptAutoLogin());
        m_login->email().setText(user.email);
        m_login->password().setText(user.password);
        QList<ReloadStep> steps = logInLoadSteps();
        steps.insert(3, ReloadStep{u"closeTheScreen"_s, [this] { return hideView(m_view.get()); }});
        m_login->setLoadSteps(steps);
        fixture().clearRequestLog();

        Test::await(m_login->logIn());

        QCOMPARE(m_view->homeScreens, 0);
        QVERIFY(restTables(fixture().requestLog()).contains(u"routeConfiguration"_s));
    }
};

QTEST_GUILESS_MAIN(LoginTest)
#include "login_test.moc"
