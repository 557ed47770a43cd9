#pragma once

#include "poi_demo_data.h"
#include "poi_standin.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace velumo::standin {

/** The local stand-in of the GoingElectric charge-point service, on a loopback server of its own:
 *
 *  - GET /chargepoints/?key=…&sw_lat=…&sw_lng=…&ne_lat=…&ne_lng=…[&networks=a,b][&min_power=n]: the
 *    stations of its list inside the box, of the named networks and at least that power;
 *  - GET /chargepoints/?key=…&ge_id=…: that station alone ("chargelocations" empty when unknown);
 *  - GET /chargepoints/networklist/?key=…: the network names.
 *
 *  An unknown key gets the service's answer {"status":"error",…} with status 200. Tests serve the
 *  service's sample answers as recorded answers (`serve`) and read the request log. */
class GoingElectricStandin : public PoiStandin {
public:
    /** `acceptedKeys` empty accepts any key; `stations` and `networks` are what it serves. */
    explicit GoingElectricStandin(QStringList acceptedKeys = {}, QList<StandinStation> stations = {},
                                  QStringList networks = {});

    /** VELUMO_GOINGELECTRIC_URL */
    [[nodiscard]] QList<std::pair<QString, QString>> settings() const;

    static constexpr const char *kChargePointsPath = "/chargepoints/";
    static constexpr const char *kNetworkListPath = "/chargepoints/networklist/";

private:
    [[nodiscard]] HttpResponse chargePoints(const HttpRequest &request) const;
    [[nodiscard]] HttpResponse networkList(const HttpRequest &request) const;

    const QList<StandinStation> m_stations;
    const QStringList m_networks;
};

} // namespace velumo::standin
