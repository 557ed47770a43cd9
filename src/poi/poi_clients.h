#pragma once

namespace velumo {

class ChargingStationBackendEnbw;
class GoingElectric;
class PlacesBackendGoogle;
class SpeedCameraPoiBackend;

// The single instances of the points-of-interest clients, each created on first use with the
// deployment's service settings (`loadServiceSettings`: VELUMO_GOINGELECTRIC_URL, VELUMO_ENBW_URL,
// VELUMO_ENBW_WEB_URL, VELUMO_SPEEDCAMERA_URL, VELUMO_PLACES_URL or velumo.ini), one network access
// manager they share, and the keys of `apiKeyFor` read at every request. UI thread only.

[[nodiscard]] GoingElectric &goingElectric();
[[nodiscard]] ChargingStationBackendEnbw &chargingStationBackendEnbw();
[[nodiscard]] SpeedCameraPoiBackend &speedCameraPoiBackend();
[[nodiscard]] PlacesBackendGoogle &placesBackendGoogle();

/** Drops the single clients, so that the next use reads the settings again (tests only; nothing may be
 *  under way). */
void resetPoiClientsForTests();

} // namespace velumo
