#include "app/startup.h"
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
    startup.startView = [] { return makePlaceholderPage(); };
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
    resetGlobalData();  // release the run's state while the application object still exists
    return exitCode;
}
