/*
 * Holds the points-of-interest clients in one lazily created bundle and hands out references to
 * them. The first accessor call creates the bundle and loads the settings; each client is then
 * built when it is first asked for and reused until the reset. There is no locking, so calls must
 * stay on one thread.
 */
#include "poi/poi_clients.h"

#include "backend/api_keys.h"
#include "platform/service_settings.h"
#include "poi/charging_station_backend_enbw.h"
#include "poi/going_electric.h"
#include "poi/places_backend_google.h"
#include "poi/speed_camera_poi_backend.h"

#include <QNetworkAccessManager>

#include <memory>

namespace velumo {

namespace {

/** The clients and what they share; the network access manager is declared first, so it goes last. */
struct PoiClients {
    QNetworkAccessManager network;
    ServiceSettings settings = loadServiceSettings();
    std::unique_ptr<ChargingStationBackendEnbw> enbw;
    // Gets a pointer to the EnBW client, so it is declared after it and destroyed before it.
    std::unique_ptr<GoingElectric> goingElectric;
    std::unique_ptr<SpeedCameraPoiBackend> speedCameras;
    std::unique_ptr<PlacesBackendGoogle> places;
};

// Returns the owning pointer itself, not the bundle, so that the reset can empty it and the next
// access can fill it again.
std::unique_ptr<PoiClients> &clientsSlot()
{
    static std::unique_ptr<PoiClients> clients;
    return clients;
}

PoiClients &clients()
{
    auto &slot = clientsSlot();
    if (!slot)
        slot = std::make_unique<PoiClients>();
    return *slot;
}

} // namespace

ChargingStationBackendEnbw &chargingStationBackendEnbw()
{
    PoiClients &all = clients();
    if (!all.enbw)
        all.enbw = std::make_unique<ChargingStationBackendEnbw>(&all.network, all.settings,
                                                                [] { return apiKeyFor(Interfaces::enbw); });
    return *all.enbw;
}

GoingElectric &goingElectric()
{
    PoiClients &all = clients();
    // The nested accessor call finds the bundle already in place and creates the EnBW client if
    // nobody has asked for it yet.
    if (!all.goingElectric)
        all.goingElectric = std::make_unique<GoingElectric>(
            &all.network, all.settings, [] { return apiKeyFor(Interfaces::goingelectric); },
            &chargingStationBackendEnbw());
    return *all.goingElectric;
}

SpeedCameraPoiBackend &speedCameraPoiBackend()
{
    PoiClients &all = clients();
    if (!all.speedCameras)
        all.speedCameras = std::make_unique<SpeedCameraPoiBackend>(&all.network, all.settings);
    return *all.speedCameras;
}

PlacesBackendGoogle &placesBackendGoogle()
{
    PoiClients &all = clients();
    if (!all.places)
        all.places = std::make_unique<PlacesBackendGoogle>(&all.network, all.settings,
                                                           [] { return apiKeyFor(Interfaces::google); });
    return *all.places;
}

// Destroys the clients, so references obtained earlier must not be used afterwards.
void resetPoiClientsForTests()
{
    clientsSlot().reset();
}

} // namespace velumo
