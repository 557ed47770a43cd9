#pragma once

#include "enbw_standin.h"
#include "goingelectric_standin.h"
#include "places_standin.h"
#include "speedcamera_standin.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

namespace velumo::standin {

class BackendStandin;

/** The four points-of-interest stand-ins of `velumo-standin` (GoingElectric, EnBW, the speed cameras and
 *  the Places search), serving the made-up demo data of poi_demo_data.h and taking the keys that the
 *  backend hands out to signed-in users. */
class PoiStandins {
public:
    struct Keys {
        QStringList goingElectric;
        QStringList enbw;
        QStringList google;
    };
    /** The keys of the backend's key table for "goingelectric", "enbw" and "google"; throws
     *  std::runtime_error when the table cannot be read. */
    [[nodiscard]] static Keys keysOf(BackendStandin &backend);

    explicit PoiStandins(const Keys &keys);

    /** Starts the four on loopback, each on `port(name)` (0: any free port; names "goingelectric",
     *  "enbw", "speedcameras", "places"). Throws std::runtime_error when one cannot listen; the others
     *  are stopped then. */
    void start(const std::function<quint16(const QString &name)> &port);
    void stop();

    /** VELUMO_GOINGELECTRIC_URL, VELUMO_ENBW_URL, VELUMO_SPEEDCAMERA_URL and VELUMO_PLACES_URL. */
    [[nodiscard]] QList<std::pair<QString, QString>> settings() const;
    /** The name and the port of each, for remembering them. */
    [[nodiscard]] QList<std::pair<QString, quint16>> ports() const;

private:
    [[nodiscard]] QList<std::pair<QString, PoiStandin *>> all() const;

    std::unique_ptr<GoingElectricStandin> m_goingElectric;
    std::unique_ptr<EnbwStandin> m_enbw;
    std::unique_ptr<SpeedCameraStandin> m_speedCameras;
    std::unique_ptr<PlacesStandin> m_places;
};

} // namespace velumo::standin
