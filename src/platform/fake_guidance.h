#pragma once

#include "platform/guidance.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace velumo {

/** The error a fake guidance operation fails with: what() is "<operation> failed". */
class FakeGuidanceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/** The view controller of FakeGuidanceService: answers `location`, keeps the markers set on it, fails
 *  the operations named in `failing` and writes every call into the service's call log. */
class FakeGuidanceViewController final : public GuidanceViewController {
public:
    explicit FakeGuidanceViewController(std::shared_ptr<QStringList> log) : m_log(std::move(log)) {}

    std::optional<GeoPosition> location; ///< what myLocation() gives
    QSet<QString> failing;               ///< operation names ("myLocation", "setMarkers", …) that fail
    QList<GuidanceMarker> markers;       ///< the last markers set
    bool following = true;

    QCoro::Task<std::optional<GeoPosition>> myLocation() override;
    QCoro::Task<> followMyLocation() override;
    QCoro::Task<> stopFollowing() override;
    QCoro::Task<> setMarkers(QList<GuidanceMarker> markers) override;
    QCoro::Task<> showStationLayer(bool shown) override;
    QCoro::Task<> afterRoutePlanning() override;
    QCoro::Task<> addStopOverFromMarker(QString markerId) override;

private:
    void record(const QString &operation);
    std::shared_ptr<QStringList> m_log;
};

/** A scripted guidance for tests. Every operation completes at once with the scripted answer, except
 *  those named in `failing`, which fail with FakeGuidanceError. Every call is written into `calls()`
 *  in order, the view controller's calls with the prefix "view." ("view.setMarkers"), the calls whose
 *  callers fix only their timing included.
 *
 *  It drives along `drive`: travelledRoute() gives the first `travelledCount` positions, and
 *  driveTo() moves on and emits a navigation-info event to every subscriber that is not cancelled. */
class FakeGuidanceService final : public GuidanceService {
public:
    FakeGuidanceService();

    bool termsAnswer = true;  ///< what termsAccepted() gives
    QSet<QString> failing;    ///< operation names ("startGuidance", "cleanup", …) that fail
    QList<GeoPosition> drive; ///< the route the fake drives along
    qsizetype travelledCount = 0;
    std::optional<GuidanceDestinations> destinations; ///< the last destinations handed over
    std::optional<bool> audioGuidance;                ///< the last value of setAudioGuidance
    bool guidanceRunning = false;
    QList<QByteArray> markerImages; ///< the images registered, their index is their id

    [[nodiscard]] const QStringList &calls() const { return *m_log; }
    void clearCalls() { m_log->clear(); }
    [[nodiscard]] int callCount(const QString &operation) const { return int(m_log->count(operation)); }
    /** The view controller that viewController() hands out (one for the whole fake). */
    [[nodiscard]] const std::shared_ptr<FakeGuidanceViewController> &view() const { return m_view; }

    /** Moves on to the first `count` positions of `drive` and emits one navigation-info event. */
    void driveTo(qsizetype count);
    /** Emits one navigation-info event to every subscriber that is not cancelled. */
    void emitNavInfo();
    [[nodiscard]] int subscriberCount() const;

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

private:
    void record(const QString &operation);

    struct Subscriber {
        std::function<void(GuidanceNavInfo)> handler;
        bool cancelled = false;
    };
    std::shared_ptr<QStringList> m_log = std::make_shared<QStringList>();
    std::shared_ptr<FakeGuidanceViewController> m_view;
    std::vector<std::shared_ptr<Subscriber>> m_subscribers;
    int m_events = 0;
};

} // namespace velumo
