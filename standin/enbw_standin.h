#pragma once

#include "poi_demo_data.h"
#include "poi_standin.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <utility>

namespace velumo::standin {

/** The local stand-in of the EnBW e-mobility API, on a loopback server of its own:
 *
 *  - GET /emobility-public-api/api/v1/chargestations?grouping=true&groupingDivisor=15&fromLat=…&toLat=…
 *    &fromLon=…&toLon=…: the EnBW-listed stations of its list inside the box; a box taller than 0.3°
 *    is cut into 15 × 15 cells and a cell holding several stations answers as one grouped entry, as the
 *    service groups a wide view;
 *  - GET /emobility-public-api/api/v1/chargestations/<id>: that station, or 404.
 *
 *  The free charge points change from one request to the next. A request without an accepted
 *  "Ocp-Apim-Subscription-Key" gets 401. Tests serve the service's sample answers as recorded answers
 *  (`serve`) and read the request log. */
class EnbwStandin : public PoiStandin {
public:
    /** `acceptedKeys` empty accepts any key; of `stations`, those with an EnBW id are served. */
    explicit EnbwStandin(QStringList acceptedKeys = {}, const QList<StandinStation> &stations = {});

    /** VELUMO_ENBW_URL */
    [[nodiscard]] QList<std::pair<QString, QString>> settings() const;

    static constexpr const char *kStationsPath = "/emobility-public-api/api/v1/chargestations";

private:
    [[nodiscard]] HttpResponse listAnswer(const HttpRequest &request);
    [[nodiscard]] HttpResponse detailAnswer(const HttpRequest &request);
    [[nodiscard]] int freeChargePoints(const StandinStation &station, qint64 call) const;

    QList<StandinStation> m_stations;
    std::atomic<qint64> m_calls{0};
};

} // namespace velumo::standin
