#pragma once

#include "model/enums.h"
#include "poi/charging_stations.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>

namespace velumo {

struct RouteConfiguration;

/** The eight plain option rows of the properties, in their order, and the bike row after them. */
enum class RouteOption {
    showSpeedCameras,
    showSpeedCamerasInNavigation,
    avoidFerries,
    avoidTolls,
    avoidBorders,
    avoidUnpaved,
    avoidHighways,
    moreThanOneRoute,
};
inline constexpr std::array<RouteOption, 8> kRouteOptions{
    RouteOption::showSpeedCameras, RouteOption::showSpeedCamerasInNavigation,
    RouteOption::avoidFerries,     RouteOption::avoidTolls,
    RouteOption::avoidBorders,     RouteOption::avoidUnpaved,
    RouteOption::avoidHighways,    RouteOption::moreThanOneRoute,
};

/** The field of a route configuration that an option row switches. */
[[nodiscard]] bool RouteConfiguration::*routeOptionField(RouteOption option);

/** How many network names a search shows at most, and how long its text must be. */
inline constexpr int kNetworkSearchResults = 15;
inline constexpr int kNetworkSearchMinLength = 2;

/** The state of the route-calculation properties while they are open, without widgets: the provider
 *  flags, the chosen free networks, the network list and the search results. It edits the
 *  configuration it is given in place: the power classes, the options and a submitted distance at
 *  once; the providers and networks only when it saves.
 *
 *  Every change ends with `changed()`. UI thread only. */
class RouteCalculationProperties : public QObject {
    Q_OBJECT
public:
    /** Takes the flags and the chosen networks from `configuration` (never null). */
    explicit RouteCalculationProperties(std::shared_ptr<RouteConfiguration> configuration,
                                        QObject *parent = nullptr);

    [[nodiscard]] const std::shared_ptr<RouteConfiguration> &configuration() const { return m_configuration; }
    [[nodiscard]] bool isProviderTicked(ChargingProvider provider) const;
    /** The entries of the configuration's provider list that are no provider's value name. */
    [[nodiscard]] const QStringList &chosenNetworks() const { return m_chosenNetworks; }
    [[nodiscard]] const QStringList &networkList() const { return m_networkList; }
    [[nodiscard]] const QStringList &searchResults() const { return m_searchResults; }
    [[nodiscard]] bool isNetworkChosen(const QString &name) const { return m_chosenNetworks.contains(name); }
    /** Set when the vehicle is a bike or an electric bike. */
    [[nodiscard]] bool isBike() const { return m_bike; }
    [[nodiscard]] bool isPowerClassShown(PowerClass powerClass) const;
    [[nodiscard]] bool isOptionOn(RouteOption option) const;
    /** Why the last network could not be chosen; empty when it could. */
    [[nodiscard]] const QString &refusal() const { return m_refusal; }
    /** The distance as the field shows it when the properties open: whole kilometres. */
    [[nodiscard]] QString distanceText() const;

    /** Asks for the network list; when it arrives (and this object still exists) it is kept. The
     *  search results are not updated for it. */
    QCoro::Task<> loadNetworkList();
    void setNetworkList(QStringList names);

    /** Ticking "all" unticks every other provider and drops the chosen networks; any other row unticks
     *  "all". */
    void setProviderTicked(ChargingProvider provider, bool ticked);
    /** Fewer than two characters: no results; otherwise the first 15 names of the network list, in
     *  its order, that contain the text (ignoring case). */
    void searchNetworks(const QString &text);
    /** Ticked: appended to the chosen networks (unticking "all"); unticked: removed. A name holding ";"
     *  or "," is refused (it would split the stored list and the query) and `refusal()` says so. */
    void setNetworkChosen(const QString &name, bool chosen);
    void removeNetwork(const QString &name);
    void setPowerClassShown(PowerClass powerClass, bool shown);
    void setOption(RouteOption option, bool on);
    /** The bike row: the vehicle becomes `bike` and highways are avoided, or `electricCar` and they are
     *  not. */
    void setBike(bool bike);
    /** The distance field submitted: the whole text read as a decimal number with a point becomes the
     *  search distance. Anything else (also a distance not above 0) throws `std::invalid_argument` and
     *  changes nothing. */
    void submitDistance(const QString &text);

    /** The provider list as saved: the ticked value names in the enum's order, then the chosen networks
     *  in their order. */
    [[nodiscard]] QStringList chargingProviderList() const;
    /** Writes the provider list into the configuration and stores it (the store logs its own errors). */
    QCoro::Task<> saveRouteConfiguration();

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<RouteConfiguration> m_configuration;
    std::array<bool, 16> m_providers{};
    QStringList m_chosenNetworks;
    QStringList m_networkList;
    QStringList m_searchResults;
    QString m_refusal;
    bool m_bike = false;
};

/** The provider values in the enum's order. */
[[nodiscard]] const std::array<ChargingProvider, 16> &chargingProvidersInOrder();

} // namespace velumo
