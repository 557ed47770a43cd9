/*
 * Runs the personal routes tab in a real window, from the list of stored routes to calculating and
 * sharing them. Each test starts with fresh global data, two new accounts and an empty request
 * log, fills the lists directly or through the backend, and then calls showScreen. Clicks and
 * controller calls are checked on the widgets, in the global lists, by SQL on the tables and in
 * the requests that reached the Google side. The database session is shared by the whole run, so
 * queries are narrowed to the accounts of the current test.
 */
#include "screens/route/personal_route_tile.h"
#include "screens/route/personal_routes_screen.h"

#include "backend/api_keys.h"
#include "backend/notification_operations.h"
#include "backend/table_test_support.h"
#include "l10n/language_texts.h"
#include "platform/preferences.h"
#include "routing/personal_routes.h"
#include "routing/routing_calculations_backend_google.h"
#include "screens/shared/choice_dialog.h"
#include "standin/google_standin.h"
#include "support/log_capture.h"
#include "support/test_data.h"
#include "ui/app_dialog.h"
#include "ui/app_text_field.h"
#include "ui/application_root.h"
#include "ui/card_row.h"
#include "ui/icon_button.h"
#include "ui/loading_overlay.h"
#include "ui/screen_builders.h"
#include "ui/screen_stack.h"
#include "ui/ui_scale.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo {

namespace {

// Sets just the name and remarks, the two texts that the search looks at.
std::shared_ptr<RouteData> namedRoute(const QString &name, const QString &remarks = {})
{
    auto route = std::make_shared<RouteData>();
    route->modelState = ModelState::filled;
    route->routeName = name;
    route->routeDescription = remarks;
    return route;
}

/** A stored route from Stuttgart over Ulm to Augsburg, every point found. */
RouteData threePointRoute(const QString &name)
{
    RouteData route;
    route.modelState = ModelState::filled;
    route.routeName = name;
    route.routeDescription = u"over Ulm"_s;
    route.routeCardColor = Color{0xFF2B5462};
    RoutePoint middle;
    middle.routePointType = RoutePointType::stopover;
    // The default route has a start and a destination; inserting at index 1 makes room for the
    // stopover, so the loop below can fill indexes 0 to 2 from the places in travel order.
    route.routePoints.insert(1, middle);
    const QList<std::pair<QString, LatLng>> places{
        {u"Stuttgart"_s, {48.7758, 9.1829}}, {u"Ulm"_s, {48.4011, 9.9876}}, {u"Augsburg"_s, {48.3705, 10.8978}}};
    for (int i = 0; i < 3; ++i) {
        RoutePoint &point = route.routePoints[i];
        point.modelState = ModelState::filled;
        point.routePointName = places[i].first;
        point.routePointFormattedAddress = places[i].first + u", Germany"_s;
        point.routePointCoordinates = places[i].second;
    }
    return route;
}

// Keeps the order of the list, so comparing the names also checks the sorting.
QStringList namesOf(const StoredRouteList &routes)
{
    QStringList names;
    for (const auto &route : routes)
        names.append(route->routeName);
    return names;
}

CarData carWithConstants()
{
    CarData car;
    car.modelState = ModelState::filled;
    car.actualCarConfiguration = 0;
    // The key is the text form of the configuration number set above, 0. A calculation needs these
    // constants: the test with a default CarData ends in an error dialog.
    car.consumptionConstants.insert(u"0"_s, QList<double>{0.0004, 0.02, 11.0, 1.0});
    return car;
}

// A missing dialog or label gives an empty string, so the caller's comparison fails with a
// readable message instead of a crash.
QString dialogText(AppDialog *dialog)
{
    const auto *label = dialog ? dialog->findChild<QLabel *>(u"dialogText"_s) : nullptr;
    return label ? label->text() : QString();
}

// Compares the whole label, including case, and gives null when no button has it. Callers click
// the result directly, so the text must match the language set in init.
QPushButton *buttonLabelled(AppDialog *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

/** The routes tab on real widgets offscreen, against the backend and Google stand-ins. */
class PersonalRoutesScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Test::TableSession> m_session;
    // Started from the session's fixture and declared after the session, so it is also destroyed
    // before it.
    std::unique_ptr<standin::GoogleStandin> m_google;
    std::unique_ptr<ApplicationRoot> m_root;
    // Becomes null by itself when the tab is deleted, which happens whenever the home screen or
    // the whole window is replaced.
    QPointer<PersonalRoutesScreen> m_screen;
    Test::UserSession m_anna;
    Test::UserSession m_ben;

    /** The tab inside its overlay host, as the home screen holds it, on the window's screen stack. */
    void showScreen()
    {
        // May be called again within one test: the new window is built first, and the assignment
        // then destroys the old one. The builder stores the tab in m_screen, so afterwards
        // m_screen, and host() with it, refer to the new tab.
        m_root = std::make_unique<ApplicationRoot>([this] {
            auto *screen = new PersonalRoutesScreen();
            m_screen = screen;
            QWidget *home = wrapWithLoadingOverlay(screen);
            // The name tells this page from the "newHome" label, so a test can see whether the
            // home screen was replaced.
            home->setObjectName(u"home"_s);
            return home;
        });
        m_root->resize(410, 900);
        m_root->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_root.get()));
        QVERIFY(m_screen);
    }

    LoadingOverlayHost *host() const { return LoadingOverlayHost::of(m_screen); }

    AppDialog *openDialog() const
    {
        const auto dialogs = openDialogs(m_root.get());
        return dialogs.isEmpty() ? nullptr : dialogs.first();
    }

    // Counts exact path matches since the log was last cleared, which init does as its last step.
    int googleRequests(const char *path) const
    {
        int count = 0;
        for (const auto &request : m_google->server().requestLog())
            count += request.path == QString::fromLatin1(path) ? 1 : 0;
        return count;
    }

    // Reads the tables directly, past the lists held in memory, so a test can tell what was really
    // stored. The parameters fill $1, $2 and so on in order.
    Json rows(const QString &query, const QStringList &parameters)
    {
        return m_session->fixture.sqlRows(query, parameters);
    }

    /** Stores a route of Anna's through the backend and gives it as loaded back. */
    void storeRoute(const RouteData &route, bool lastRoute)
    {
        // Returns once the save has finished. The flag decides the mode in which the route appears
        // later: true for the last routes, false for the favourites.
        Test::await(databaseBackend().personalRouteSaveAndChange(route, lastRoute));
    }

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_session = std::make_unique<Test::TableSession>();
        m_google = m_session->fixture.startGoogleStandin();
        resetRoutingCalculationsBackendGoogleForTests();
        // A successful calculation opens a new home screen through this builder. A plain label is
        // enough to recognise that by its name, without building the real page.
        screenBuilders().homeScreen = [] {
            auto *next = new QLabel(u"new home"_s);
            next->setObjectName(u"newHome"_s);
            return next;
        };
    }

    void init()
    {
        // Has to come first, because the preferences, texts, position and car set below are kept
        // in the global objects that it resets.
        resetGlobalData();
        setUiScaleFactors({});
        globalData().setPreferences(std::make_unique<MemoryPreferences>());
        // A route kept for resuming is put in place so that tests can see the entry being emptied;
        // without it they could not tell clearing from never having been set.
        globalData().preferences()->setString(u"routeData"_s, u"{\"stored\":true}"_s);
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        // Ben is created before Anna because her account is given his id. That makes him the one
        // person she can pick when sharing.
        m_ben = m_session->newAccount(u"ben"_s, u"Ben Demo"_s);
        m_anna = m_session->newAccount(u"anna"_s, u"Anna Demo"_s, {m_ben.userId});
        m_session->signInAs(m_anna, u"Anna Demo"_s);
        (void)Test::await(reloadApiKeys());
        globalData().currentPosition = {48.7758, 9.1829};
        *globalLists().currentCar = carWithConstants();
        // Done last, so requests made during this setup are not counted by googleRequests.
        m_google->server().clearRequestLog();
    }

    // Destroys the widgets while the global data they use is still that of their own test, before
    // the next init resets it.
    void cleanup() { m_root.reset(); }

    void cleanupTestCase()
    {
        screenBuilders().homeScreen = nullptr;
        resetRoutingCalculationsBackendGoogleForTests();
        apiKeyList().clear();
        // The Google side was started from the session's fixture, so it is shut down before the
        // session goes.
        m_google.reset();
        m_session.reset();
    }

    // ---- the row: sorting and searching ----

    void rowFollowsTheSearch_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QStringList>("shown");
        // Code-unit order: every upper-case letter before any lower-case one.
        QTest::newRow("refresh-sorts-by-code-units")
            << u"refresh"_s << QString() << QStringList{u"Zeta"_s, u"alpha"_s, u"beta"_s};
        // Three blanks are trimmed to an empty search, which matches every route. Submitting does
        // not sort, so the order of the global list stays.
        QTest::newRow("blank-submit-keeps-list-order")
            << u"submit"_s << u"   "_s << QStringList{u"beta"_s, u"Zeta"_s, u"alpha"_s};
        // Trimmed and compared without case, "ALP" is found in the remarks "Alpine pass" of beta
        // and in the name alpha. Zeta has neither, and list order puts beta first.
        QTest::newRow("name-or-remarks-in-any-case")
            << u"submit"_s << u"  ALP  "_s << QStringList{u"beta"_s, u"alpha"_s};
        QTest::newRow("clear-empties-and-sorts") << u"clear"_s << QString() << QStringList{u"Zeta"_s, u"alpha"_s, u"beta"_s};
    }
    void rowFollowsTheSearch()
    {
        QFETCH(QString, action);
        QFETCH(QString, argument);
        QFETCH(QStringList, shown);
        globalLists().personalRouteList = {namedRoute(u"beta"_s, u"Alpine pass"_s), namedRoute(u"Zeta"_s),
                                           namedRoute(u"alpha"_s)};
        showScreen();
        PersonalRoutesController &controller = m_screen->controller();
        // Empties the row first, so the routes seen afterwards must come from the action under
        // test and not from the first display.
        controller.filterRoutes(u"nothing matches"_s);
        QCOMPARE(controller.state().routes.size(), 0);
        // A marker in the search field: refreshing must leave it, submitting replaces it with the
        // text as entered, blanks included, and clearing empties it.
        controller.search().setText(u"typed"_s);

        QString fieldAfter = u"typed"_s;
        if (action == u"refresh"_s) {
            m_screen->refreshRouteList();
        } else if (action == u"submit"_s) {
            m_screen->searchField()->setText(argument);
            // The key goes to the inner line edit, where a user would press it; setting the text
            // alone does not submit the search.
            QTest::keyClick(m_screen->searchField()->lineEdit(), Qt::Key_Return);
            fieldAfter = argument;
        } else {
            m_screen->clearButton()->click();
            fieldAfter.clear();
        }
        QCOMPARE(namesOf(controller.state().routes), shown);
        QCOMPARE(controller.search().text(), fieldAfter);
        QCOMPARE(m_screen->row()->count(), shown.size());
        QCOMPARE(m_screen->tile(0)->route()->routeName, shown.first());
    }

    void rowBuildsOnlyTheTilesInView()
    {
        StoredRouteList many;
        // Numbers are padded to four digits, as in "Route 0007", so sorting by code units gives
        // the same order as counting.
        for (int i = 0; i < 500; ++i)
            many.append(namedRoute(u"Route %1"_s.arg(i, 4, 10, QChar(u'0'))));
        globalLists().personalRouteList = many;
        showScreen();
        QCOMPARE(m_screen->row()->count(), 500);
        int built = 0;
        for (int i = 0; i < 500; ++i)
            built += m_screen->row()->builtCard(i) ? 1 : 0;
        // Only a few cards fit into a window 410 wide. A row that built one for each route would
        // reach 500 here.
        QVERIFY2(built <= 4, qPrintable(QString::number(built)));
    }

    void tilesFitTheWindowWidth_data()
    {
        QTest::addColumn<bool>("german");
        QTest::newRow("en") << false;
        QTest::newRow("de") << true;
    }
    void tilesFitTheWindowWidth()
    {
        QFETCH(bool, german);
        setLanguageTexts(globalData().languageTexts, german ? AppLanguages::de : AppLanguages::en, nullptr);
        // The long name, remarks and address are far wider than a tile, while the second route is
        // short, so both extremes are measured in each language.
        auto wordy = std::make_shared<RouteData>(threePointRoute(
            u"Vom Büro in Stuttgart über die Kundschaft in Ulm bis zur Ladestation in Augsburg"_s));
        wordy->routeDescription = u"Mit einem Ladestopp an der Schnellladestation und einer Pause am Mittag"_s;
        wordy->routePoints[1].routePointFormattedAddress =
            u"Sehr lange Straßenbezeichnung mit Hausnummernzusatz 123a, 89073 Ulm an der Donau, Deutschland"_s;
        globalLists().personalRouteList = {wordy, std::make_shared<RouteData>(threePointRoute(u"Short"_s))};
        showScreen();
        CardRow *row = m_screen->row();
        const QRect view = row->viewport()->rect();
        // The row must fill the window's full width of 410, or the margins measured below would
        // mean nothing.
        QCOMPARE(view.width(), 410);
        for (int i = 0; i < row->count(); ++i) {
            PersonalRouteTile *tile = m_screen->tile(i);
            QVERIFY(tile);
            // Lets pending layout and scrolling finish before the tile's position is read.
            QApplication::processEvents();
            // Scrolled into view, the whole card shows, with the page to both sides of it.
            const QRect shown(tile->mapTo(row->viewport(), QPoint(0, 0)), tile->size());
            QVERIFY2(view.contains(shown), qPrintable(u"tile %1 at %2..%3 in a view of %4"_s.arg(i)
                                                        .arg(shown.left())
                                                        .arg(shown.right())
                                                        .arg(view.width())));
            // QRect::right() is left plus width minus 1, so a view 410 wide ends at 409. The tile
            // must start at 1 or later and end at 408 or earlier, leaving a gap on both sides.
            QVERIFY(shown.left() > 0 && shown.right() < view.right());
            // Nothing in it asks for more width than it has: long texts are cut, not the card.
            QVERIFY2(tile->minimumSizeHint().width() <= tile->width(),
                     qPrintable(u"%1 > %2"_s.arg(tile->minimumSizeHint().width()).arg(tile->width())));
        }
    }

    // ---- the two modes ----

    void modeButtonsSwitchBetweenFavoritesAndLastRoutes()
    {
        storeRoute(threePointRoute(u"Favourite"_s), false);
        RouteData driven = threePointRoute(u"Driven"_s);
        // The 59 seconds show that the tile cuts the time to minutes and does not round it:
        // 14:03:59 appears as 14:03.
        driven.lastDriven = QDateTime(QDate(2024, 5, 10), QTime(14, 3, 59));
        storeRoute(driven, true);
        // Global data has just been reset, so the mode is still favourites and this loads only
        // that route, although both are stored.
        Test::await(reloadPersonalRoutes());
        showScreen();
        QCOMPARE(m_screen->appBar()->titleLabel()->text(), u"Route favorites"_s);
        QCOMPARE(m_screen->firstAction()->glyph(), Icon::plus);
        QCOMPARE(namesOf(m_screen->controller().state().routes), QStringList{u"Favourite"_s});

        m_screen->lastRoutesButton()->click();
        // The click starts loading from the backend, so the new list arrives later and has to be
        // waited for.
        QTRY_COMPARE(namesOf(m_screen->controller().state().routes), QStringList{u"Driven"_s});
        QVERIFY(globalLists().lastRoutesShown);
        QCOMPARE(m_screen->appBar()->titleLabel()->text(), u"Last routes"_s);
        QCOMPARE(m_screen->firstAction()->glyph(), Icon::deleteEmpty);
        QCOMPARE(m_screen->tile(0)->lastTripLabel()->text(), u"10.05.2024 14:03"_s);
        // The shared list is replaced as well, not just the tab's own copy, so other users of it
        // see the chosen mode.
        QCOMPARE(namesOf(globalLists().personalRouteList), QStringList{u"Driven"_s});

        // The home screen's reload loads the mode last chosen; so does a new tab.
        Test::await(reloadPersonalRoutes());
        QCOMPARE(namesOf(globalLists().personalRouteList), QStringList{u"Driven"_s});

        m_screen->favoritesButton()->click();
        QTRY_COMPARE(namesOf(m_screen->controller().state().routes), QStringList{u"Favourite"_s});
        QVERIFY(!globalLists().lastRoutesShown);
        QCOMPARE(m_screen->appBar()->titleLabel()->text(), u"Route favorites"_s);
        QCOMPARE(m_screen->firstAction()->glyph(), Icon::plus);
    }

    void deleteAllLastRoutesAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("lastRoutesLeft");
        QTest::newRow("cancel") << u"cancel"_s << 2;
        QTest::newRow("yes") << u"yes"_s << 0;
    }
    void deleteAllLastRoutesAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(int, lastRoutesLeft);
        // One favourite and two last routes: the favourite shows whether the deletion keeps to
        // routes marked as last ones.
        storeRoute(threePointRoute(u"Kept favourite"_s), false);
        storeRoute(threePointRoute(u"Driven 1"_s), true);
        storeRoute(threePointRoute(u"Driven 2"_s), true);
        showScreen();
        // Switching the mode loads the routes from the backend, so no reload is needed before the
        // window opens.
        m_screen->lastRoutesButton()->click();
        QTRY_COMPARE(m_screen->controller().state().routes.size(), 2);

        m_screen->firstAction()->click();
        QTRY_VERIFY(openDialog());
        QCOMPARE(openDialog()->titleLabel()->text(), u"Delete last routes?"_s);
        QCOMPARE(dialogText(openDialog()), u"Do you want to delete ALL last routes?"_s);
        buttonLabelled(openDialog(), answer)->click();

        const QString lastRoutesOfAnna =
            u"SELECT id FROM \"personalRoutesHeader\" WHERE \"userId\" = $1 AND \"lastRoute\" = true"_s;
        QTRY_COMPARE(m_screen->controller().state().routes.size(), qsizetype(lastRoutesLeft));
        // The table is checked besides the screen, since a list emptied only in memory would look
        // the same there.
        QCOMPARE(rows(lastRoutesOfAnna, {m_anna.userId}).size(), std::size_t(lastRoutesLeft));
        QCOMPARE(rows(u"SELECT id FROM \"personalRoutesHeader\" WHERE \"userId\" = $1 AND \"lastRoute\" = false"_s,
                      {m_anna.userId})
                     .size(),
                 std::size_t(1));
        // Neither answer changes the mode: the tab stays with the last routes, even when none are
        // left.
        QCOMPARE(m_screen->appBar()->titleLabel()->text(), u"Last routes"_s);
    }

    // ---- the tile ----

    void lastTripShowsTheDayOrUnknown_data()
    {
        QTest::addColumn<QDateTime>("lastDriven");
        QTest::addColumn<bool>("german");
        QTest::addColumn<QString>("shown");
        QTest::newRow("driven") << QDateTime(QDate(2024, 5, 10), QTime(14, 3, 59)) << false
                                << u"10.05.2024 14:03"_s;
        // emptyDate() is a real date value that marks a route as never driven. It must read like a
        // missing date and not be printed as a day.
        QTest::newRow("never-driven") << emptyDate() << false << u"Unkown"_s;
        QTest::newRow("never-driven-de") << emptyDate() << true << u"Nicht bekannt"_s;
        // An invalid QDateTime in this table means no value: the test turns it into an empty
        // optional before building the tile.
        QTest::newRow("no-date") << QDateTime() << false << u"Unkown"_s;
    }
    void lastTripShowsTheDayOrUnknown()
    {
        QFETCH(QDateTime, lastDriven);
        QFETCH(bool, german);
        QFETCH(QString, shown);
        setLanguageTexts(globalData().languageTexts, german ? AppLanguages::de : AppLanguages::en, nullptr);
        auto route = std::make_shared<RouteData>(threePointRoute(u"Commute"_s));
        route->lastDriven = lastDriven.isValid() ? std::optional<QDateTime>(lastDriven) : std::nullopt;
        // The tile works from the route alone, without the tab or a window around it.
        PersonalRouteTile tile(route);
        QCOMPARE(tile.lastTripLabel()->text(), shown);
        QCOMPARE(tile.color(), QColor::fromRgba(0xFF2B5462));
        QCOMPARE(tile.pointList()->model()->rowCount(), 3);
        QCOMPARE(tile.pointList()->model()->index(1, 0).data().toString(), u"Ulm"_s);
        QCOMPARE(tile.pointList()->model()->index(2, 0).data(RoutePointRowsModel::addressRole).toString(),
                 u"Augsburg, Germany"_s);
        // The rows draw the address smaller than the name; the fonts are sized in pixels.
        QTest::failOnWarning(QRegularExpression(u"Point size"_s));
        // Painting the rows is what could raise the font warning, so the tile is sized, shown and
        // grabbed only after the check for it is in place.
        tile.resize(400, 500);
        tile.show();
        (void)tile.grab();
    }

    void routeButtonsRefuseBeforeCalculating_data()
    {
        QTest::addColumn<bool>("navigate");
        QTest::addColumn<bool>("pointNotFound");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString missing = u"Not all route stops have been found. Please check whether all route stops have a "
                                "yellow icon in front of the name."_s;
        QTest::newRow("navigate-complete") << true << false << u"Wrong Platform"_s
                                           << u"Navigation can only be started under Android!"_s;
        // With a stop not found, navigating reports that stop and not the platform, so the points
        // are checked before the platform.
        QTest::newRow("navigate-point-not-found") << true << true << u"Missing route stop"_s << missing;
        QTest::newRow("calculate-point-not-found") << false << true << u"Missing route stop"_s << missing;
    }
    void routeButtonsRefuseBeforeCalculating()
    {
        QFETCH(bool, navigate);
        QFETCH(bool, pointNotFound);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The route is complete unless the row asks for a missing stop; then only the stopover is
        // set to empty, which is enough to refuse the whole route.
        auto route = std::make_shared<RouteData>(threePointRoute(u"Commute"_s));
        if (pointNotFound)
            route->routePoints[1].modelState = ModelState::empty;
        globalLists().personalRouteList = {route};
        showScreen();
        IconButton *button = navigate ? m_screen->tile(0)->navigateButton() : m_screen->tile(0)->calculateButton();
        button->click();
        QTRY_VERIFY(openDialog());
        QCOMPARE(openDialog()->titleLabel()->text(), title);
        QCOMPARE(dialogText(openDialog()), text);
        // Both buttons forget the route kept for resuming, and nothing is calculated.
        QCOMPARE(globalData().preferences()->getString(u"routeData"_s), std::optional<QString>(QString()));
        // The log was cleared in init, so zero means that neither button sent a route request
        // before the dialog opened.
        QCOMPARE(googleRequests(standin::GoogleStandin::kRoutesPath), 0);
        QVERIFY(!host()->isOverlayShown());
    }

    void calculatingTwiceAndSavingKeepsOneStoredRoute()
    {
        // The height profiles checked on the alternatives below depend on this setting, which the
        // reset in init would otherwise leave at its default.
        globalLists().globalParameters.calculationWithElevation = true;
        RouteData stored = threePointRoute(u"Commute"_s);
        storeRoute(stored, false);
        Test::await(reloadPersonalRoutes());
        showScreen();
        // Holding the shared pointer keeps this object alive when the window is replaced in the
        // second round, so it can still be compared and saved at the end.
        const std::shared_ptr<RouteData> route = m_screen->tile(0)->route();
        QCOMPARE(route->id, stored.id);
        // Before any calculation the tile has no alternatives to show.
        QVERIFY(m_screen->controller().tileAlternatives(stored.id).isEmpty());

        for (int round = 0; round < 2; ++round) {
            if (round == 1)
                showScreen(); // the routes tab of the new home screen
            // A QCoro task runs at once up to its first suspension, so the overlay is already
            // visible when the call returns and can be checked before waiting.
            QCoro::Task<> task = m_screen->controller().calculateStoredRoute(stored.id, false);
            QVERIFY(host()->isOverlayShown());
            // The task can only be moved, not copied. After it has finished the overlay must be
            // gone, though the tab's page may be replaced slightly later.
            Test::await(std::move(task));
            QVERIFY(!host()->isOverlayShown());
            // The home screen that held the tab is replaced.
            QTRY_VERIFY(m_root->screens()->top() && m_root->screens()->top()->objectName() == u"newHome"_s);
        }
        // One request for each round: the second calculation asks again and does not reuse the
        // first answer.
        QCOMPARE(googleRequests(standin::GoogleStandin::kRoutesPath), 2);
        // The stored route keeps its id; the alternatives and the current route are copies, each priced
        // for the active car with its height profile.
        QCOMPARE(route->id, stored.id);
        // Compares pointers: the list must still hold the very object the tile showed, not a copy
        // with the same content.
        QCOMPARE(globalLists().personalRouteList.first(), route);
        const StoredRouteList alternatives = globalLists().calculatedRouteList;
        QVERIFY(!alternatives.isEmpty());
        for (const auto &alternative : alternatives) {
            QVERIFY(alternative->id != stored.id);
            // The last point stands for the whole trip, so a value above zero there shows that
            // consumption was worked out for the car set in init.
            QVERIFY(alternative->routePoints.last().consumptionToReachInKwH > 0.0);
            QVERIFY(!alternative->elevationProfileHeights.isEmpty());
        }
        const std::shared_ptr<RouteData> current = globalLists().currentRoute;
        QVERIFY(current->id != stored.id);
        QCOMPARE(current->routeName, u"Commute"_s);
        QVERIFY(current->routePoints.last().consumptionToReachInKwH > 0.0);
        QCOMPARE(globalData().preferences()->getString(u"routeData"_s), std::optional<QString>(QString()));

        // Saving the stored route now replaces its one header row and its points.
        Test::await(storePersonalRoute(route));
        // Three rows would mean that the alternatives had been stored too, or that saving had
        // added a header instead of replacing it.
        QCOMPARE(rows(u"SELECT id FROM \"personalRoutesHeader\" WHERE \"userId\" = $1"_s, {m_anna.userId}).size(),
                 std::size_t(1));
        // The route has three points. Six would mean that the points of the earlier save had been
        // left in place.
        QCOMPARE(rows(u"SELECT \"routePointId\" FROM \"personalRoutesPoints\" WHERE id = $1"_s, {stored.id}).size(),
                 std::size_t(3));
        QCOMPARE(globalLists().personalRouteList.size(), 1);
    }

    void carWithoutConstantsShowsTheErrorAndKeepsTheTab()
    {
        // Puts in a new car object instead of emptying the one from init, so both the
        // configuration and the constants are at their defaults.
        globalLists().currentCar = std::make_shared<CarData>(); // a new account: no car, no constants
        globalLists().personalRouteList = {std::make_shared<RouteData>(threePointRoute(u"Commute"_s))};
        showScreen();
        // Capturing must begin before the click, since the error is logged while the calculation
        // fails.
        Test::LogCapture log;
        m_screen->tile(0)->calculateButton()->click();
        QTRY_VERIFY(openDialog());
        QVERIFY(!host()->isOverlayShown());
        QCOMPARE(openDialog()->titleLabel()->text(), u"Unfortunately an error has occurred:"_s);
        // The wording comes from the error itself, so only its presence is checked.
        QVERIFY(!dialogText(openDialog()).isEmpty());
        QVERIFY(log.contains(u"PersonalRouteTile - calculateStoredRoute: "_s));
        // The page is still the first one, "home". A failed calculation must not open the new home
        // screen.
        QCOMPARE(m_root->screens()->top()->objectName(), u"home"_s);
    }

    // ---- sharing, as the other account sees it ----

    void shareSendsTheRouteToThePickedTrustedUserOnly_data()
    {
        QTest::addColumn<bool>("pick");
        QTest::newRow("picked") << true;
        QTest::newRow("picker-closed") << false;
    }
    void shareSendsTheRouteToThePickedTrustedUserOnly()
    {
        QFETCH(bool, pick);
        globalLists().personalRouteList = {std::make_shared<RouteData>(threePointRoute(u"Commute"_s))};
        showScreen();
        // Kept for its id, which the notification has to carry at the end.
        const std::shared_ptr<RouteData> shared = m_screen->tile(0)->route();
        m_screen->tile(0)->shareButton()->click();
        ChoiceDialog *picker = nullptr;
        // The assignment sits inside the condition because QTRY_VERIFY evaluates it again until a
        // dialog is open; the cast stays null for a dialog of another kind. The extra brackets
        // mark the assignment as intended.
        QTRY_VERIFY((picker = qobject_cast<ChoiceDialog *>(openDialog())));
        QApplication::processEvents(); // the list lays its cards out on the next turn of the loop
        QCOMPARE(picker->list()->model()->rowCount(), 1);
        const QString toBen = u"SELECT * FROM notifications WHERE \"userId\" = $1"_s;
        if (!pick) {
            picker->dismiss();
            QTRY_VERIFY(!openDialog());
            // Gives whatever the closing has queued a turn before the table is counted, so an
            // offer sent by mistake has a chance to show up.
            QApplication::processEvents();
            QCOMPARE(rows(toBen, {m_ben.userId}).size(), std::size_t(0));
            return;
        }
        // The card's rectangle is in the coordinates of the viewport, so the click goes there and
        // not to the list itself.
        QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, picker->list()->cardRect(0).center());
        // Sending passes through the backend after the dialog has closed, so the table is polled
        // for up to ten seconds instead of QTest's usual five.
        QTRY_COMPARE_WITH_TIMEOUT(rows(toBen, {m_ben.userId}).size(), std::size_t(1), 10000);

        // Ben finds the offer among his notifications, from Anna, for her route.
        m_session->signInAs(m_ben);
        // Loads the notifications of whoever is signed in, so the change to Ben's account has to
        // come first.
        Test::await(reloadNotifications());
        // Both accounts are new for each test, so offers from earlier tests cannot add to this
        // count.
        QCOMPARE(globalLists().notificationList.size(), 1);
        const NotificationData &offer = *globalLists().notificationList.first();
        QCOMPARE(offer.notificationClass, NotificationClass::routeShare);
        QCOMPARE(offer.messageTitle, u"Route"_s);
        QCOMPARE(offer.messageText, u"Route shared"_s);
        QCOMPARE(offer.sharedUserId, m_anna.userId);
        QCOMPARE(offer.sharedUserName, u"Anna Demo"_s);
        // The offer refers to Anna's route by its id, together with her user id and a readable
        // name for both.
        QCOMPARE(offer.sharedDataId, shared->id);
        QCOMPARE(offer.routeDescriptionShared, u"Commute"_s);
    }
};

} // namespace velumo

// QTEST_MAIN supplies main() with the application object that widgets need. The .moc file follows
// because a Q_OBJECT class defined in a source file needs its generated code included there.
QTEST_MAIN(velumo::PersonalRoutesScreenTest)
#include "personal_routes_screen_test.moc"
