#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velumo::standin {

/** Charge points of one kind at a station. */
struct StandinChargePoint {
    int count = 1;
    double powerKw = 11.0;
    QString type; ///< "Typ2", "CCS", "CHAdeMO"

    bool operator==(const StandinChargePoint &) const = default;
};

/** A charging station as the GoingElectric and EnBW stand-ins serve it. */
struct StandinStation {
    qint64 goingElectricId = 0;
    QString enbwId; ///< empty: EnBW does not list the station
    double latitude = 0.0;
    double longitude = 0.0;
    /** Where EnBW puts the same station: a few metres off, as two providers' positions are. */
    double enbwLatitude = 0.0;
    double enbwLongitude = 0.0;
    QString name;
    QString street;
    QString postcode;
    QString city;
    QString network;      ///< empty: GoingElectric sends "network": false
    QString operatorName; ///< the company that runs it
    QList<StandinChargePoint> chargePoints;
    bool alwaysOpen = true;
    QString faultReport; ///< empty: no fault reported

    [[nodiscard]] int chargePointCount() const;
    [[nodiscard]] double maxPowerKw() const;

    bool operator==(const StandinStation &) const = default;
};

/** A speed camera as the speed-camera stand-in serves it. */
struct StandinSpeedCamera {
    qint64 id = 0;
    double latitude = 0.0;
    double longitude = 0.0;
    QString type; ///< the service's kind code ("1" fixed, "2" mobile, "6" traffic light, "107" section)
    int vmax = 50;
    QString street;
    QString city;
    QString zipCode;
    QString state;
};

/** A place of the Places stand-in's gazetteer. */
struct StandinPlace {
    QString id;
    QString name;
    QString formattedAddress;
    double latitude = 0.0;
    double longitude = 0.0;
    QString primaryType;
    QString primaryTypeName; ///< German, as the service answers a German user
};

// Demo data for the stand-ins of `velumo-standin`, made up by this project: stations and cameras are
// scattered by a fixed seed around real towns of southern Germany and along the motorway between
// Stuttgart, Ulm, Augsburg and Munich (the demo accounts' routes); the gazetteer holds real town and
// landmark names with their approximate coordinates. Every call gives the same data.

/** A few hundred charging stations: AC, DC and HPC, several networks, most of them also listed by EnBW. */
[[nodiscard]] QList<StandinStation> demoChargingStations();
/** The network names of the demo stations and of a few more, as GoingElectric's network list. */
[[nodiscard]] QStringList demoNetworks();
/** A few hundred speed cameras in the same area, denser along the motorway. */
[[nodiscard]] QList<StandinSpeedCamera> demoSpeedCameras();
/** The towns and landmarks the place search finds. */
[[nodiscard]] QList<StandinPlace> demoGazetteer();

} // namespace velumo::standin
