/*
 * Holds the editable state of the route-calculation settings on top of a shared
 * RouteConfiguration. Power classes, options, vehicle and distance are written straight into that
 * object, so its other holders see them before any save. Providers and networks take a longer way:
 * the constructor splits the stored list into tick flags and network names, the setters edit
 * those, and saveRouteConfiguration() joins them again and hands a copy to the backend. Setters
 * that alter this state emit changed() at their end, while filling the network list emits nothing.
 */
#include "navigation/route_calculation_properties.h"

#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "model/enum_names.h"
#include "model/number_text.h"
#include "model/route_configuration.h"
#include "poi/going_electric.h"
#include "poi/poi_clients.h"

#include <QPointer>

#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

std::size_t slot(ChargingProvider provider)
{
    return std::size_t(enumIndex(provider));
}

} // namespace

// Follows the order of the EnumTraits table and is built once, on the first call. The loop runs to
// the array's size, not the table's, so the 16 here and in the return type must match the number
// of enum entries.
const std::array<ChargingProvider, 16> &chargingProvidersInOrder()
{
    static const std::array<ChargingProvider, 16> providers = [] {
        std::array<ChargingProvider, 16> all{};
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = EnumTraits<ChargingProvider>::entries[i].value;
        return all;
    }();
    return providers;
}

// Returns a pointer to member, so isOptionOn() and setOption() share one mapping and cannot drift
// apart. A new option needs a case here, otherwise both throw.
bool RouteConfiguration::*routeOptionField(RouteOption option)
{
    switch (option) {
    case RouteOption::showSpeedCameras:
        return &RouteConfiguration::showSpeedCameraMarker;
    case RouteOption::showSpeedCamerasInNavigation:
        return &RouteConfiguration::showSpeedCameraMarkerNavigation;
    case RouteOption::avoidFerries:
        return &RouteConfiguration::avoidFerries;
    case RouteOption::avoidTolls:
        return &RouteConfiguration::avoidTolls;
    case RouteOption::avoidBorders:
        return &RouteConfiguration::avoidCountryBorders;
    case RouteOption::avoidUnpaved:
        return &RouteConfiguration::avoidUnpaved;
    case RouteOption::avoidHighways:
        return &RouteConfiguration::avoidHighways;
    case RouteOption::moreThanOneRoute:
        return &RouteConfiguration::moreThanOneRoute;
    }
    throw std::invalid_argument("unknown route option");
}

RouteCalculationProperties::RouteCalculationProperties(std::shared_ptr<RouteConfiguration> configuration,
                                                       QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration))
{
    // Tests the member because the parameter has already been moved from; the methods below
    // dereference it without checking.
    if (!m_configuration)
        throw std::invalid_argument("RouteCalculationProperties needs a route configuration");
    // An entry that names an enum value becomes a tick; other text is kept as a network name, in
    // stored order.
    for (const QString &entry : std::as_const(m_configuration->chargingProvider)) {
        if (const std::optional<ChargingProvider> provider = enumFromName<ChargingProvider>(entry))
            m_providers[slot(*provider)] = true;
        else
            m_chosenNetworks.append(entry);
    }
    const RouteCalculationForVehicle vehicle = m_configuration->routeCalculationForVehicle;
    m_bike = vehicle == RouteCalculationForVehicle::bike || vehicle == RouteCalculationForVehicle::electricBike;
}

bool RouteCalculationProperties::isProviderTicked(ChargingProvider provider) const
{
    return m_providers[slot(provider)];
}

bool RouteCalculationProperties::isPowerClassShown(PowerClass powerClass) const
{
    switch (powerClass) {
    case PowerClass::ac:
        return m_configuration->showChargingAC;
    case PowerClass::dc:
        return m_configuration->showChargingDC;
    case PowerClass::hpc:
        return m_configuration->showChargingHPC;
    }
    return false;
}

bool RouteCalculationProperties::isOptionOn(RouteOption option) const
{
    return (*m_configuration).*routeOptionField(option);
}

QString RouteCalculationProperties::distanceText() const
{
    return fixedText(m_configuration->distanceSearchChargingStationsinKm, 0);
}

QCoro::Task<> RouteCalculationProperties::loadNetworkList()
{
    // The object may be destroyed while the request is pending, so the guard lives in the
    // coroutine and is checked before a member is touched.
    const QPointer<RouteCalculationProperties> self(this);
    QStringList names = co_await goingElectric().getNetworkList();
    if (self)
        m_networkList = std::move(names); // not shown until the search text changes
}

void RouteCalculationProperties::setNetworkList(QStringList names)
{
    m_networkList = std::move(names);
}

void RouteCalculationProperties::setProviderTicked(ChargingProvider provider, bool ticked)
{
    m_providers[slot(provider)] = ticked;
    // "all" excludes every other choice. Ticking it clears the remaining flags and the networks;
    // ticking or unticking another provider switches it off. Unticking the last provider leaves no
    // flag set, as "all" does not come back by itself.
    if (provider == ChargingProvider::all && ticked) {
        m_providers.fill(false);
        m_providers[slot(ChargingProvider::all)] = true;
        m_chosenNetworks.clear();
    } else {
        m_providers[slot(ChargingProvider::all)] = provider == ChargingProvider::all ? ticked : false;
    }
    Q_EMIT changed();
}

void RouteCalculationProperties::searchNetworks(const QString &text)
{
    // Cleared first, so a text below the minimum length empties the results.
    m_searchResults.clear();
    if (text.size() >= kNetworkSearchMinLength) {
        for (const QString &name : std::as_const(m_networkList)) {
            if (name.contains(text, Qt::CaseInsensitive)) {
                m_searchResults.append(name);
                if (m_searchResults.size() == kNetworkSearchResults)
                    break;
            }
        }
    }
    Q_EMIT changed();
}

void RouteCalculationProperties::setNetworkChosen(const QString &name, bool chosen)
{
    // Drops the message of an earlier refusal. A refused name leaves the choices as they were, but
    // changed() still follows so that the message can be displayed.
    m_refusal.clear();
    if (!chosen) {
        m_chosenNetworks.removeAll(name);
    } else if (name.contains(u';') || name.contains(u',')) {
        // ";" separates the stored entries and "," the networks of the area query.
        m_refusal = globalData().languageTexts.networkNameRefused;
    } else {
        if (!m_chosenNetworks.contains(name))
            m_chosenNetworks.append(name);
        m_providers[slot(ChargingProvider::all)] = false;
    }
    Q_EMIT changed();
}

void RouteCalculationProperties::removeNetwork(const QString &name)
{
    m_chosenNetworks.removeAll(name);
    Q_EMIT changed();
}

void RouteCalculationProperties::setPowerClassShown(PowerClass powerClass, bool shown)
{
    switch (powerClass) {
    case PowerClass::ac:
        m_configuration->showChargingAC = shown;
        break;
    case PowerClass::dc:
        m_configuration->showChargingDC = shown;
        break;
    case PowerClass::hpc:
        m_configuration->showChargingHPC = shown;
        break;
    }
    Q_EMIT changed();
}

void RouteCalculationProperties::setOption(RouteOption option, bool on)
{
    (*m_configuration).*routeOptionField(option) = on;
    Q_EMIT changed();
}

void RouteCalculationProperties::setBike(bool bike)
{
    m_bike = bike;
    m_configuration->routeCalculationForVehicle =
        bike ? RouteCalculationForVehicle::bike : RouteCalculationForVehicle::electricCar;
    // Overwrites an earlier highway choice in both directions: switching back from bike allows
    // highways again.
    m_configuration->avoidHighways = bike;
    Q_EMIT changed();
}

void RouteCalculationProperties::submitDistance(const QString &text)
{
    const std::optional<double> km = parseTypedDecimal(text);
    // Both checks come before the assignment, so rejected text such as "0" keeps the old distance
    // and emits nothing.
    if (!km)
        throw std::invalid_argument("Invalid number: \"" + text.toStdString() + "\"");
    if (*km <= 0.0) // every point of the route's line would become a search point
        throw std::invalid_argument("The search distance must be above 0 km: \"" + text.toStdString() + "\"");
    m_configuration->distanceSearchChargingStationsinKm = *km;
    Q_EMIT changed();
}

QStringList RouteCalculationProperties::chargingProviderList() const
{
    QStringList list;
    for (const ChargingProvider provider : chargingProvidersInOrder()) {
        if (m_providers[slot(provider)])
            list.append(enumName(provider));
    }
    list.append(m_chosenNetworks);
    return list;
}

QCoro::Task<> RouteCalculationProperties::saveRouteConfiguration()
{
    m_configuration->chargingProvider = chargingProviderList();
    // Copied after the provider list is written, so it includes the current choices. The copy
    // lives in the coroutine, and edits made during the save do not reach it.
    const RouteConfiguration stored = *m_configuration;
    co_await databaseBackend().routeConfigurationSave(stored);
}

} // namespace velumo
