// The route screens with demo data, to look at them and to take the screenshots in docs/screenshots:
//   route_screens_gallery --screen editor --language de --screenshot out.png
// Screens: editor (the personal-route editor of a stored route), summary (the route summary dialog of
// a calculation with two alternatives), chart (the map page with three alternatives and the elevation
// chart under the map), stops (the route stop overview of the navigation screen over a plain page, the
// automatic measurement on and a speed camera ahead). Without --screenshot the window stays open. The routes are made up here.

#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "navigation/map_screen.h"
#include "platform/async.h"
#include "routing/route_utilities.h"
#include "screens/route/personal_route_edit_screen.h"
#include "screens/route/route_screen_hooks.h"
#include "screens/route/route_stop_overview.h"
#include "ui/app_colors.h"
#include "ui/application_root.h"
#include "ui/screen_stack.h"
#include "ui/ui_scale.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

// Minutes, km and kwh belong to the leg that leads to this point, so a start passes zeros. The
// icon and marker setters come last, when the type and the other fields they may read are filled.
RoutePoint point(const QString &name, const QString &address, LatLng at, RoutePointType type, int minutes, int km,
                 double kwh)
{
    RoutePoint p;
    p.modelState = ModelState::filled;
    p.routePointName = name;
    p.routePointFormattedAddress = address;
    p.routePointCoordinates = at;
    p.routePointType = type;
    p.durationPreviousPoint = minutes;
    p.distancePreviousPoint = km;
    p.consumptionToReachInKwH = kwh;
    routePointSetIcon(p);
    routePointSetMarker(p);
    return p;
}

/** Munich to Lindau over a charging stop, as one alternative of a calculation. */
std::shared_ptr<RouteData> alternative(int index, bool german)
{
    // One colour for each of the three alternatives; index 3 would wrap round to the first colour
    // again.
    static const quint32 colors[] = {0xC83574F0, 0xC835F05A, 0xC8BF113B};
    auto route = std::make_shared<RouteData>();
    route->modelState = ModelState::filled;
    route->routeName = german ? u"Zum Bodensee"_s : u"To Lake Constance"_s;
    route->routeLineColor = Color{colors[index % 3]};
    // Alternatives 0, 1 and 2 get the factors 1.0, 1.06 and 1.12, so they differ in time, length
    // and energy. int() cuts the fraction: for index 1 the first leg takes 72 * 1.06 = 76.32,
    // stored as 76 minutes.
    const double stretch = 1.0 + 0.06 * index;
    route->routePoints = {
        point(german ? u"Zuhause"_s : u"Home"_s, u"Leopoldstraße 80, 80802 München"_s, {48.16, 11.58},
              RoutePointType::start, 0, 0, 0.0),
        point(u"EnBW Memmingen"_s, u"Europastraße 1, 87700 Memmingen"_s, {47.99, 10.18}, RoutePointType::chargingStation,
              int(72 * stretch), int(118 * stretch), 19.4 * stretch),
        point(u"Seepark Lindau"_s, u"Seeparkweg 4, 88131 Lindau"_s, {47.55, 9.69}, RoutePointType::destination,
              int(48 * stretch), int(71 * stretch), 11.2 * stretch)};
    route->durationInMinutes = int(120 * stretch);
    route->distanceComplete = 189.4 * stretch;
    route->routePolyline = Polyline{};
    // The loop includes 60, so the line has 61 points and t reaches exactly 1.0 at Lindau.
    for (int j = 0; j <= 60; ++j) {
        const double t = j / 60.0;
        // The sine is 0 at the start and nearly 0 at the end, so the lines meet at both ends and
        // part between them. At the middle the latitude is shifted by -0.08 for index 0, by
        // nothing for 1 and by +0.08 for 2.
        const double bend = std::sin(t * 3.14159) * 0.08 * (index - 1);
        route->routePolyline->points.append(GeoPosition{48.16 + (47.55 - 48.16) * t + bend, 11.58 + (9.69 - 11.58) * t});
    }
    // Distances and heights are appended in step, 401 of each, so equal positions in the two lists
    // belong together. Distances are stored in metres: the last one for index 0 is 189400. The
    // index shifts the long wave, which gives each alternative its own profile.
    for (int j = 0; j <= 400; ++j) {
        const double km = 189.4 * stretch * j / 400.0;
        route->elevationProfileDistances.append(km * 1000.0);
        route->elevationProfileHeights.append(520.0 + 110.0 * std::sin(km / 23.0 + index) - 0.6 * km +
                                              25.0 * std::sin(km / 3.1));
    }
    return route;
}

// The demo car goes into the global lists before a screen is built. A kind that matches none of
// the three names ends in the last branch, the chart.
void openScreen(const QString &kind, bool german, ApplicationRoot &root)
{
    auto car = std::make_shared<CarData>();
    car->batteryNettoSizekWh = 77.0;
    globalLists().currentCar = car;
    if (kind == u"editor"_s) {
        auto route = alternative(0, german);
        route->routeName = german ? u"Wochenende am See"_s : u"Weekend at the lake"_s;
        route->routeDescription = german ? u"Mit Ladestopp in Memmingen"_s : u"With a charging stop at Memmingen"_s;
        route->routeCardColor = Color{0xFF2B5462};
        // Position 2 puts Kempten between the charging stop and the destination. Its leg has no
        // time, distance or energy.
        route->routePoints.insert(2, point(u"Kempten"_s, u"Residenzplatz 2, 87435 Kempten"_s, {47.73, 10.31},
                                           RoutePointType::stopover, 0, 0, 0.0));
        root.screens()->push(new PersonalRouteEditScreen(route, {}));
    } else if (kind == u"summary"_s) {
        const RouteList routes{alternative(0, german), alternative(1, german)};
        // The dialog is started without waiting for its result, so control returns to main, which
        // still has to set up the screenshot.
        fireAndForget(showRouteSummaryDialog(root.screens()->top(), {}, routes, globalData().languageTexts.routeInformation));
    } else if (kind == u"stops"_s) {
        car->actualSOC = 81.57;
        car->actualCarConfiguration = 0;
        // The constants are filed under the configuration number written as text, so configuration
        // 0 needs the key "0".
        car->consumptionConstants[u"0"_s] = defaultConsumptionConstants;
        auto route = alternative(0, german);
        // With the start visited, the overview opens on the charging stop.
        route->routePoints[0].visited = true;
        route->routePoints[1].chargingStationId = u"ge-memmingen"_s;
        ChargingStation memmingen;
        memmingen.stationId = u"ge-memmingen"_s;
        memmingen.availableChargePoints = 3;
        memmingen.numberOfChargePoints = 8;
        // The station is found through the id it shares with the stop. The list must be filled
        // before the overview is made, because the figures are worked out then.
        globalLists().routeChargingStationDetails = {memmingen};
        auto *page = new QWidget();
        // A plain child widget paints no background of its own; without this the panel colour set
        // in the palette would not show.
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, AppColors::panel);
        page->setPalette(palette);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        auto *overview = new RouteStopOverview(route, true, true);
        // A fixed clock keeps the arrival times the same in each picture: 72 minutes after 14:05
        // is 15:17 for Memmingen, and 120 minutes after it is 16:05 for Lindau.
        overview->setClock([] { return QDateTime(QDate(2026, 12, 17), QTime(14, 5)); });
        overview->setFixedHeight(int(scaleFont() * 175));
        column->addWidget(overview);
        column->addStretch(1);
        root.screens()->push(page);
    } else {
        globalLists().globalParameters.calculationWithElevation = true;
        RouteList routes{alternative(0, german), alternative(1, german), alternative(2, german)};
        // MapScreen takes no arguments, so its routes and the elevation setting are put into the
        // global lists before it is constructed.
        globalLists().calculatedRouteList = routes;
        globalLists().currentRoute = routes.first();
        root.screens()->push(new MapScreen());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screen(u"screen"_s, u"editor, summary, chart or stops."_s, u"kind"_s, u"editor"_s);
    const QCommandLineOption language(u"language"_s, u"en or de."_s, u"language"_s, u"en"_s);
    const QCommandLineOption screenshot(u"screenshot"_s, u"Write a picture of the window to <file> and end."_s,
                                        u"file"_s);
    const QCommandLineOption width(u"width"_s, u"Window width."_s, u"pixels"_s, u"410"_s);
    const QCommandLineOption height(u"height"_s, u"Window height."_s, u"pixels"_s, u"900"_s);
    parser.addOptions({screen, language, screenshot, width, height});
    parser.process(app);

    // A language other than de falls back to English.
    const bool german = parser.value(language) == u"de"_s;
    // The texts are loaded before a screen is opened, since the summary branch reads its title
    // from them.
    setLanguageTexts(globalData().languageTexts, german ? AppLanguages::de : AppLanguages::en, nullptr);
    installRouteScreenHooks();
    const QSize size(parser.value(width).toInt(), parser.value(height).toInt());
    // The height comes first here, while QSize takes the width first.
    updateUiScaleFactors(size.height(), size.width());
    auto rootOwner = std::make_unique<ApplicationRoot>([] { return makePlaceholderPage(); });
    ApplicationRoot &root = *rootOwner;
    root.resize(size);
    root.show();
    openScreen(parser.value(screen), german, root);
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        // The delay counts once the event loop runs and gives the window time to lay out and
        // paint. The exit code is 0 when the picture was saved and 1 when it was not.
        QTimer::singleShot(900, &app, [&root, &app, file] { app.exit(root.grab().save(file) ? 0 : 1); });
    }
    const int code = QApplication::exec();
    // The window goes while the QApplication is still alive. Events left by its teardown are
    // delivered next, and the global data is reset last, so that neither step finds it already
    // cleared.
    rootOwner.reset();
    QCoreApplication::sendPostedEvents();
    resetGlobalData();
    return code;
}
