#include "app/home_screen.h"
#include "app/login_screen.h"
#include "app/startup.h"
#include "auth/local_http_server.h"
#include "core/global_data.h"
#include "map/tile_layer.h"
#include "platform/async.h"
#include "platform/keep_awake.h"
#include "platform/location_service.h"
#include "platform/screen_orientation.h"
#include "platform/tile_store.h"
#include "ui/application_root.h"
#include "ui/guarded_application.h"
#include "ui/loading_overlay.h"
#include "ui/screen_builders.h"

#include <QLocale>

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
    startup.startView = [] { return new LoginScreen(); };
    startup.tileLayerInit = [](TileStore *store) { tileLayerInit(store); };
    auto result = co_await startApplication(std::move(startup), root);
    services->tileStore = std::move(result.tileStore);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("Velumo"));
    GuardedApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // The redirect server of the account links: port 3000 unless the deployment names another.
    bool portOk = false;
    const uint redirectPort = qEnvironmentVariable("VELUMO_REDIRECT_PORT").toUInt(&portOk);
    if (portOk && redirectPort > 0 && redirectPort < 65536)
        LocalHttpServer::setPort(quint16(redirectPort));
    screenBuilders().loginScreen = [] { return new LoginScreen(); };
    screenBuilders().homeScreen = [] { return new HomeScreen(); };

    AppServices services;
    int exitCode = 0;
    {
        ApplicationRoot root(nullptr);
        root.setWindowTitle(QString());
        root.resize(410, 900);
        root.overlayHost()->showOverlay(); // the start-up runs under the overlay
        root.show();
        fireAndForget(run(&services, &root));
        exitCode = app.exec();
    }
    tileLayerRelease(); // before the tile store it reads goes
    LocalHttpServer::shutdown();
    resetGlobalData(); // release the run's state while the application object still exists
    return exitCode;
}
