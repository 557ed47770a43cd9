#include "app/accepted_shares.h"
#include "app/home_screen.h"
#include "app/login_screen.h"
#include "app/startup.h"
#include "app/startup_probe.h"
#include "auth/local_http_server.h"
#include "core/global_data.h"
#include "map/tile_layer.h"
#include "map/tile_source.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/keep_awake.h"
#include "platform/local_time_zone.h"
#include "platform/location_service.h"
#include "platform/screen_orientation.h"
#include "platform/tile_store.h"
#include "screens/navigation/navigation_screen.h"
#include "screens/navigation/typed_command_popup.h"
#include "screens/route/route_screen_hooks.h"
#include "ui/application_root.h"
#include "ui/guarded_application.h"
#include "ui/loading_overlay.h"
#include "ui/screen_builders.h"
#include "ui/screen_stack.h"
#include "ui/window_geometry.h"

#include <QLocale>
#include <QSettings>

#include <fontconfig/fontconfig.h>

#include <thread>

using namespace velumo;

namespace {

struct AppServices {
    DesktopKeepAwake keepAwake;
    QtLocationService location;
    DesktopScreenOrientation orientation;
    std::unique_ptr<TileStore> tileStore;
};

QCoro::Task<> run(AppServices *services, ApplicationRoot *root)
{
    StartupServices startup;
    startup.keepAwake = &services->keepAwake;
    startup.location = &services->location;
    startup.orientation = &services->orientation;
    startup.startView = [](ScreenStack *stack) {
        // Started once it is on the stack: a screen off the stack counts as closed.
        auto *login = new LoginScreen(false, stack);
        stack->push(login);
        login->controller().start();
        return login;
    };
    startup.tileLayerInit = [] { tileLayerInit(nullptr); };
    startup.tileStoreOpened = [](TileStore *store) {
        if (TileSource *layer = tileLayer())
            layer->setStore(store);
    };
    auto result = co_await startApplication(std::move(startup), root);
    services->tileStore = std::move(result.tileStore);
}

} // namespace

int main(int argc, char *argv[])
{
    readLocalTimeZoneOnce(); // before any thread starts
    QCoreApplication::setApplicationName(QStringLiteral("Velumo"));
    // Qt's GStreamer media backend needs plugins a desktop may lack and then crashes when a player is
    // made; the FFmpeg backend is self-contained and decodes the AAC of voice messages itself.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // Reading the system's font configuration (dozens of XML files) is the largest single piece of a
    // start, and nothing needs it before the first font is looked up: it runs beside the construction
    // of the application object. Fontconfig keeps the configuration it made first, so Qt's own
    // initialisation afterwards finds it ready.
    std::jthread fontConfiguration([] { FcInit(); });
    GuardedApplication app(argc, argv);
    fontConfiguration.join();
    installStartupProbe();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // The redirect server of the account links: port 3000 unless the deployment names another.
    bool portOk = false;
    const uint redirectPort = qEnvironmentVariable("VELUMO_REDIRECT_PORT").toUInt(&portOk);
    if (portOk && redirectPort > 0 && redirectPort < 65536)
        LocalHttpServer::setPort(quint16(redirectPort));
    screenBuilders().loginScreen = [] { return new LoginScreen(); };
    screenBuilders().homeScreen = [] { return new HomeScreen(); };
    installRouteScreenHooks();
    installNavigationScreen();
    // Spoken commands without a recogniser (German, no microphone) are typed into a popup.
    installTypedCommandPopup();
    installPositionShareHooks();

    AppServices services;
    globalData().locationService = &services.location;
    int exitCode = 0;
    {
        // The window's last size and position live beside the preferences, in a file of their own.
        QSettings windowSettings(appConfigDir() + QStringLiteral("/window.ini"), QSettings::IniFormat);
        ApplicationRoot root(nullptr);
        root.setWindowTitle(QString());
        restoreWindowGeometry(&root, windowSettings, QSize(410, 900));
        root.overlayHost()->showOverlay(); // the start-up runs under the overlay
        root.show();
        keepFrameOnScreenWhenFramed(&root);
        fireAndForget(run(&services, &root));
        exitCode = app.exec();
        saveWindowGeometry(&root, windowSettings);
    }
    // Where the driver was (a fix, or a place tapped on the map) is where the map starts next time.
    if (Preferences *preferences = globalData().preferences())
        rememberPosition(*preferences, globalData().currentPosition);
    tileLayerRelease(); // before the tile store it reads goes
    LocalHttpServer::shutdown();
    resetGlobalData(); // release the run's state while the application object still exists
    return exitCode;
}
