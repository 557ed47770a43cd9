#pragma once

#include "poi_demo_data.h"
#include "poi_standin.h"

#include <QList>
#include <QString>

#include <utility>

namespace velumo::standin {

/** The local stand-in of the speed-camera and traffic points service, on a loopback server of its own:
 *  GET /api/4.0/pois.php?type=…&z=…&box=S,W,N,E answers the cameras of its list inside the box, as
 *  {"pois":[…],"grid":[]} with the positions as texts, as the service sends them. It asks for no key.
 *  Tests serve the service's sample answers as recorded answers (`serve`) and read the request log. */
class SpeedCameraStandin : public PoiStandin {
public:
    explicit SpeedCameraStandin(QList<StandinSpeedCamera> cameras = {});

    /** VELUMO_SPEEDCAMERA_URL */
    [[nodiscard]] QList<std::pair<QString, QString>> settings() const;

    static constexpr const char *kPoisPath = "/api/4.0/pois.php";

private:
    [[nodiscard]] HttpResponse pois(const HttpRequest &request) const;

    const QList<StandinSpeedCamera> m_cameras;
};

} // namespace velumo::standin
