#pragma once

#include "model/geo_position.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace velumo {

/** The text every guidance call fails with where the platform has no turn-by-turn guidance. */
inline constexpr const char *kGuidanceUnavailableText = "instance has not been set for the platform.";

/** A guidance call failed because the platform has no guidance; what() is kGuidanceUnavailableText. */
class GuidanceUnavailableError : public std::runtime_error {
public:
    GuidanceUnavailableError() : std::runtime_error(kGuidanceUnavailableText) {}
};

/** One point the guidance leads to: a route point from the second on. */
struct GuidanceWaypoint {
    QString title;        ///< the point's name
    GeoPosition position; ///< the point's coordinates
    QString routePointId; ///< the route point it stands for

    bool operator==(const GuidanceWaypoint &) const = default;
};

/** How the guidance shows the destinations it was handed. */
struct GuidanceDisplayOptions {
    bool showDestinationMarkers = true;
    bool showStopSigns = true;
    bool showTrafficLights = true;

    bool operator==(const GuidanceDisplayOptions &) const = default;
};

/** The destinations handed to the guidance in one go, in route order. */
struct GuidanceDestinations {
    QList<GuidanceWaypoint> waypoints;
    GuidanceDisplayOptions displayOptions;

    bool operator==(const GuidanceDestinations &) const = default;
};

/** One navigation-info event. The screen uses it only as a trigger and reads nothing of it. */
struct GuidanceNavInfo {
    int sequence = 0; ///< counts the events of a session, for logs and tests
};

/** A marker shown by the guidance view. */
struct GuidanceMarker {
    QString id;
    GeoPosition position;
    QString imageId; ///< from registerMarkerImage; empty: the guidance's default marker
    QString title;
    QString infoText;

    bool operator==(const GuidanceMarker &) const = default;
};

/** A subscription to the navigation-info events; cancel() ends it (also when it goes). */
class GuidanceSubscription {
public:
    explicit GuidanceSubscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    ~GuidanceSubscription() { cancel(); }
    GuidanceSubscription(const GuidanceSubscription &) = delete;
    GuidanceSubscription &operator=(const GuidanceSubscription &) = delete;
    void cancel()
    {
        if (auto cancel = std::exchange(m_cancel, nullptr))
            cancel();
    }

private:
    std::function<void()> m_cancel;
};

/** What the guidance view hands over once it is created: the camera and the markers of the view. */
class GuidanceViewController {
public:
    virtual ~GuidanceViewController() = default;
    /** The own position the view shows, or nothing when it knows none. */
    [[nodiscard]] virtual QCoro::Task<std::optional<GeoPosition>> myLocation() = 0;
    virtual QCoro::Task<> followMyLocation() = 0;
    virtual QCoro::Task<> stopFollowing() = 0;
    virtual QCoro::Task<> setMarkers(QList<GuidanceMarker> markers) = 0;

    // Calls whose callers fix only their timing.
    /** The station layer was switched on (`true`) or off. */
    virtual QCoro::Task<> showStationLayer(bool shown) = 0;
    /** The route planning returned while no destinations were handed over. */
    virtual QCoro::Task<> afterRoutePlanning() = 0;
    /** The driver confirmed adding the tapped station marker as a stop-over. */
    virtual QCoro::Task<> addStopOverFromMarker(QString markerId) = 0;
};

/** The turn-by-turn guidance of the navigation screen: the session, the destinations, the guidance
 *  itself and its navigation-info events. Every operation completes on the UI thread; a failure is
 *  raised (GuidanceUnavailableError where the platform has none). */
class GuidanceService {
public:
    virtual ~GuidanceService() = default;

    [[nodiscard]] virtual QCoro::Task<bool> termsAccepted() = 0;
    /** Completes when the terms dialog is closed. */
    virtual QCoro::Task<> showTermsDialog(QString title, QString companyName) = 0;
    virtual QCoro::Task<> initializeSession() = 0;
    virtual QCoro::Task<> setAudioGuidance(bool spoken) = 0;
    virtual QCoro::Task<> setDestinations(GuidanceDestinations destinations) = 0;
    virtual QCoro::Task<> startGuidance() = 0;
    virtual QCoro::Task<> stopGuidance() = 0;
    virtual QCoro::Task<> endGuidance() = 0;
    virtual QCoro::Task<> cleanup() = 0;
    /** The positions driven so far in this session. */
    [[nodiscard]] virtual QCoro::Task<QList<GeoPosition>> travelledRoute() = 0;
    /** Calls `handler` for every navigation-info event until the subscription is cancelled. */
    [[nodiscard]] virtual QCoro::Task<std::shared_ptr<GuidanceSubscription>>
    onNavInfo(std::function<void(GuidanceNavInfo)> handler) = 0;
    /** Makes an image usable as a marker image; gives its id. */
    [[nodiscard]] virtual QCoro::Task<QString> registerMarkerImage(QByteArray png) = 0;

    // Calls whose callers fix only their timing.
    /** Right after the navigation-info subscription. */
    virtual QCoro::Task<> afterNavInfoSubscribed() = 0;
    /** Right after the view was created and its controller kept. */
    virtual QCoro::Task<> afterViewCreated() = 0;
    /** A stop-over was reached and the route recalculated. */
    virtual QCoro::Task<> continueToNextDestination() = 0;
    /** The driver double-tapped the title while destinations are set. */
    virtual QCoro::Task<> showRouteOverview() = 0;

    /** The controller the guidance view hands over when it is created. */
    [[nodiscard]] virtual std::shared_ptr<GuidanceViewController> viewController() = 0;
};

/** The guidance of a platform without turn-by-turn guidance (every desktop): every operation fails at
 *  once with GuidanceUnavailableError, the view's controller too. */
class UnavailableGuidanceService final : public GuidanceService {
public:
    QCoro::Task<bool> termsAccepted() override;
    QCoro::Task<> showTermsDialog(QString title, QString companyName) override;
    QCoro::Task<> initializeSession() override;
    QCoro::Task<> setAudioGuidance(bool spoken) override;
    QCoro::Task<> setDestinations(GuidanceDestinations destinations) override;
    QCoro::Task<> startGuidance() override;
    QCoro::Task<> stopGuidance() override;
    QCoro::Task<> endGuidance() override;
    QCoro::Task<> cleanup() override;
    QCoro::Task<QList<GeoPosition>> travelledRoute() override;
    QCoro::Task<std::shared_ptr<GuidanceSubscription>> onNavInfo(std::function<void(GuidanceNavInfo)> handler) override;
    QCoro::Task<QString> registerMarkerImage(QByteArray png) override;
    QCoro::Task<> afterNavInfoSubscribed() override;
    QCoro::Task<> afterViewCreated() override;
    QCoro::Task<> continueToNextDestination() override;
    QCoro::Task<> showRouteOverview() override;
    std::shared_ptr<GuidanceViewController> viewController() override;
};

/** The guidance this platform has: the unavailable one. */
[[nodiscard]] std::shared_ptr<GuidanceService> makePlatformGuidanceService();

} // namespace velumo
