// The navigation screen in a window, to look at it, over a made-up route from Munich to Augsburg with
// a stop-over, without a backend (its saves fail quietly) and with the platform's guidance (which
// has none):
//   navigation_preview [--language de]                    the screen
//   navigation_preview --soc-dialog                       with the state-of-charge dialog open
//   navigation_preview --typed-command "last message"     with the typed command line open
//   navigation_preview --message                          a voice message playing, unread messages waiting
//   navigation_preview --help-dialog                      with the help of the spoken commands open
//   navigation_preview --stations                         the station layer on: stations and speed cameras
//                                                         around the own position on the screen's map
//   navigation_preview --screenshot out.png               writes a picture of the window and ends
#include "core/global_data.h"
#include "core/global_lists.h"
#include "l10n/language_texts.h"
#include "map/map_view.h"
#include "model/map_shapes.h"
#include "platform/async.h"
#include "platform/log.h"
#include "routing/route_utilities.h"
#include "screens/navigation/guidance_placeholder_view.h"
#include "screens/navigation/navigation_screen.h"
#include "screens/navigation/typed_command_popup.h"
#include "ui/application_root.h"
#include "ui/screen_stack.h"
#include "ui/ui_scale.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <memory>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

RoutePoint pointAt(const QString &name, const LatLng &position, RoutePointType type)
{
    RoutePoint point;
    point.modelState = ModelState::filled;
    point.routePointName = name;
    point.routePointCoordinates = position;
    point.routePointType = type;
    return point;
}

std::shared_ptr<RouteData> demoRoute()
{
    auto route = std::make_shared<RouteData>();
    route->modelState = ModelState::filled;
    route->routeName = u"Augsburg"_s;
    route->routePoints = {
        pointAt(u"Munich"_s, {48.13743, 11.57549}, RoutePointType::start),
        pointAt(u"Fürstenfeldbruck"_s, {48.1783, 11.2554}, RoutePointType::stopover),
        pointAt(u"Augsburg"_s, {48.3705, 10.8978}, RoutePointType::destination),
    };
    route->routePoints[1].consumptionToReachInKwH = 4.2;
    route->routePoints[1].distancePreviousPoint = 27;
    Polyline line;
    line.points = {{48.13743, 11.57549}, {48.1500, 11.4500}, {48.1783, 11.2554}, {48.2300, 11.1200},
                   {48.3000, 11.0000}, {48.3705, 10.8978}};
    route->routePolyline = line;
    routeSetMarkers(*route);
    return route;
}

/** Made-up stations around the start, one of each power class, and two speed cameras, as a refresh
 *  tick with the station layer on leaves them on the screen's own map. */
void showLayers(NavigationScreen &screen)
{
    NavigationState &state = screen.controller().state();
    state.chargingStationsShown = true;
    const QList<std::pair<LatLng, double>> stations{{{48.1420, 11.5480}, 22.0}, {{48.1335, 11.5650}, 50.0},
                                                    {{48.1460, 11.5720}, 150.0}, {{48.1300, 11.5420}, 11.0},
                                                    {{48.1485, 11.5560}, 300.0}};
    for (qsizetype i = 0; i < stations.size(); ++i) {
        ChargingStation station = ChargingStation::init();
        station.stationId = QString::number(100 + i);
        station.position = stations[i].first;
        station.maxPowerInKw = stations[i].second;
        state.mapStations.append(station);
    }
    for (const LatLng &camera : {LatLng{48.1402, 11.5530}, LatLng{48.1368, 11.5705}}) {
        MarkerSpec spec;
        spec.position = camera;
        spec.content = MarkerImage{u"assets/images/markerSpeedCamera.png"_s};
        state.mapSpeedCameras.append(spec);
    }
    screen.guidanceView()->map()->setCamera({globalData().currentPosition, 14.0});
    screen.redraw();
}

} // namespace

int main(int argc, char **argv)
{
    // As the application does: Qt 6.4's GStreamer backend crashes where its plugins are missing.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshot(u"screenshot"_s, u"Write a picture of the window to <file> and end."_s,
                                        u"file"_s);
    const QCommandLineOption language(u"language"_s, u"en or de."_s, u"language"_s, u"en"_s);
    const QCommandLineOption socDialog(u"soc-dialog"_s, u"Open the state-of-charge dialog."_s);
    const QCommandLineOption width(u"width"_s, u"Window width."_s, u"pixels"_s, u"410"_s);
    const QCommandLineOption height(u"height"_s, u"Window height."_s, u"pixels"_s, u"900"_s);
    const QCommandLineOption typedCommand(u"typed-command"_s, u"Open the typed command line with <text> typed in."_s,
                                          u"text"_s);
    const QCommandLineOption message(u"message"_s, u"Show a voice message playing."_s);
    const QCommandLineOption helpDialog(u"help-dialog"_s, u"Open the help of the spoken commands."_s);
    const QCommandLineOption layers(u"stations"_s, u"Show stations and speed cameras on the screen's map."_s);
    parser.addOptions({screenshot, language, socDialog, typedCommand, width, height, message, helpDialog, layers});
    parser.process(app);

    setLanguageTexts(globalData().languageTexts,
                     parser.value(language) == u"de" ? AppLanguages::de : AppLanguages::en, nullptr);
    // Without a backend every save fails: the picture shows the screen, not those errors.
    LogAlertHub::instance().setEnabled(false);
    globalData().currentPosition = {48.1390, 11.5600};
    auto car = std::make_shared<CarData>();
    car->modelState = ModelState::filled;
    car->name = u"Blue"_s;
    car->batteryNettoSizekWh = 60.0;
    car->actualSOC = 78.0;
    globalLists().carList = {car};
    globalLists().currentCar = car;
    globalLists().globalParameters.countDigitsSoc = 1;
    routeSetAsCurrent(*demoRoute());

    const QSize size(parser.value(width).toInt(), parser.value(height).toInt());
    updateUiScaleFactors(size.height(), size.width());
    auto rootOwner = std::make_unique<ApplicationRoot>([] { return new QLabel(u"Map"_s); });
    ApplicationRoot &root = *rootOwner;
    root.resize(size);
    root.show();
    auto *screen = new NavigationScreen();
    root.screens()->push(screen);
    if (parser.isSet(message)) {
        globalData().hasUnreadNotifications = true;
        NavigationState &state = screen->controller().state();
        state.playingMessage = true;
        state.messageSenderName = u"Ben"_s;
        screen->redraw();
    }
    if (parser.isSet(layers))
        QTimer::singleShot(200, screen, [screen] { showLayers(*screen); });
    if (parser.isSet(helpDialog))
        QTimer::singleShot(200, screen, [screen] { fireAndForget(screen->controller()._showSpeechCommandHelp()); });
    if (parser.isSet(socDialog))
        QTimer::singleShot(200, screen, [screen] { fireAndForget(screen->controller().showSocAtNextStopDialog()); });
    if (parser.isSet(typedCommand)) {
        QTimer::singleShot(200, screen, [screen, text = parser.value(typedCommand)] {
            fireAndForget(askTypedCommand(screen, TypedLineRequest{globalData().languageTexts.speechLocale, {}}));
            if (auto *popup = screen->findChild<TypedCommandPopup *>())
                popup->field()->setText(text);
        });
    }
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        QTimer::singleShot(1500, &app, [&root, &app, file] { app.exit(root.grab().save(file) ? 0 : 1); });
    }
    const int code = QApplication::exec();
    rootOwner.reset();
    QCoreApplication::sendPostedEvents();
    resetGlobalData();
    return code;
}
