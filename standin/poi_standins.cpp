#include "poi_standins.h"

#include "backend_standin.h"
#include "pg_connection.h"

#include <exception>

namespace velumo::standin {

using namespace Qt::StringLiterals;

PoiStandins::Keys PoiStandins::keysOf(BackendStandin &backend)
{
    const auto connection = backend.connectAsSuperuser();
    const auto rows = connection->exec(uR"(SELECT "interfaceName", "key" FROM public."apiKeys")"_s);
    Keys keys;
    // A name with several rows gets all its keys, one with no row an empty list; rows with other
    // names are passed over.
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString name = rows.text(row, 0);
        const QString key = rows.text(row, 1);
        if (name == u"goingelectric"_s)
            keys.goingElectric << key;
        else if (name == u"enbw"_s)
            keys.enbw << key;
        else if (name == u"google"_s)
            keys.google << key;
    }
    return keys;
}

PoiStandins::PoiStandins(const Keys &keys)
{
    const QList<StandinStation> stations = demoChargingStations();
    m_goingElectric = std::make_unique<GoingElectricStandin>(keys.goingElectric, stations, demoNetworks());
    m_enbw = std::make_unique<EnbwStandin>(keys.enbw, stations);
    m_speedCameras = std::make_unique<SpeedCameraStandin>(demoSpeedCameras());
    m_places = std::make_unique<PlacesStandin>(keys.google, demoGazetteer());
}

QList<std::pair<QString, PoiStandin *>> PoiStandins::all() const
{
    // The pointers are borrowed: the unique_ptr members keep ownership.
    return {{u"goingelectric"_s, m_goingElectric.get()},
            {u"enbw"_s, m_enbw.get()},
            {u"speedcameras"_s, m_speedCameras.get()},
            {u"places"_s, m_places.get()}};
}

void PoiStandins::start(const std::function<quint16(const QString &name)> &port)
{
    try {
        for (const auto &[name, standin] : all())
            standin->start(QHostAddress(QHostAddress::LocalHost), port ? port(name) : quint16(0));
    } catch (...) {
        // One failure stops all four, including those whose turn had not come.
        stop();
        throw;
    }
}

void PoiStandins::stop()
{
    for (const auto &[name, standin] : all())
        standin->stop();
}

QList<std::pair<QString, QString>> PoiStandins::settings() const
{
    return m_goingElectric->settings() + m_enbw->settings() + m_speedCameras->settings() + m_places->settings();
}

QList<std::pair<QString, quint16>> PoiStandins::ports() const
{
    QList<std::pair<QString, quint16>> result;
    // Read from the url, because a port requested as 0 is only known once the server listens.
    for (const auto &[name, standin] : all())
        result.append({name, quint16(standin->url().port())});
    return result;
}

} // namespace velumo::standin
