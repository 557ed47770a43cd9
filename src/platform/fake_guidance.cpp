/*
 * Plays a guidance session from memory so that a test can script its answers and read back what
 * was called. A call is first written to one log that the service and its view controller share,
 * then fails if its name is in the `failing` set of the object it was made on, and only then
 * changes state or answers. A test moves the drive on with driveTo, which publishes the new
 * position count and then notifies the handlers registered through onNavInfo. Those handlers can
 * in turn ask travelledRoute for the positions.
 */
#include "platform/fake_guidance.h"

#include <algorithm>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

// Throws inside the calling coroutine, so the error ends up in the returned task and is raised
// where that task is awaited.
void failIfNamed(const QSet<QString> &failing, const QString &operation)
{
    if (failing.contains(operation))
        throw FakeGuidanceError((operation + u" failed"_s).toStdString());
}

} // namespace

// -- view controller -----------------------------------------------------------------------------------------

void FakeGuidanceViewController::record(const QString &operation)
{
    // Logged before the failure check, so a failing call still shows up in the log. The prefix is
    // for the log alone: "setMarkers" in `failing` matches, "view.setMarkers" does not.
    m_log->append(u"view."_s + operation);
    failIfNamed(failing, operation);
}

QCoro::Task<std::optional<GeoPosition>> FakeGuidanceViewController::myLocation()
{
    record(u"myLocation"_s);
    co_return location;
}

QCoro::Task<> FakeGuidanceViewController::followMyLocation()
{
    record(u"followMyLocation"_s);
    following = true;
    co_return;
}

QCoro::Task<> FakeGuidanceViewController::stopFollowing()
{
    record(u"stopFollowing"_s);
    following = false;
    co_return;
}

QCoro::Task<> FakeGuidanceViewController::setMarkers(QList<GuidanceMarker> newMarkers)
{
    // Must come before the assignment: when the call is scripted to fail, the markers set earlier
    // stay in place.
    record(u"setMarkers"_s);
    markers = std::move(newMarkers);
    co_return;
}

QCoro::Task<> FakeGuidanceViewController::showStationLayer(bool)
{
    record(u"showStationLayer"_s);
    co_return;
}

QCoro::Task<> FakeGuidanceViewController::afterRoutePlanning()
{
    record(u"afterRoutePlanning"_s);
    co_return;
}

QCoro::Task<> FakeGuidanceViewController::addStopOverFromMarker(QString)
{
    record(u"addStopOverFromMarker"_s);
    co_return;
}

// -- service -------------------------------------------------------------------------------------------------

FakeGuidanceService::FakeGuidanceService() : m_view(std::make_shared<FakeGuidanceViewController>(m_log)) {}

void FakeGuidanceService::record(const QString &operation)
{
    m_log->append(operation);
    failIfNamed(failing, operation);
}

void FakeGuidanceService::driveTo(qsizetype count)
{
    // With three positions in `drive`, a count of 5 becomes 3 and -1 becomes 0; an event goes out
    // in either case. The count is set before the event so that a handler reading travelledRoute
    // sees the new positions.
    travelledCount = std::clamp<qsizetype>(count, 0, drive.size());
    emitNavInfo();
}

void FakeGuidanceService::emitNavInfo()
{
    // Incremented first, so the first event carries sequence 1.
    const GuidanceNavInfo event{++m_events};
    // A handler may subscribe or cancel while the event is delivered: deliver to the ones of now.
    const auto subscribers = m_subscribers;
    for (const auto &subscriber : subscribers) {
        // Checked just before each delivery: a handler that cancels a later subscriber keeps this
        // very event from it. One that subscribes during the delivery gets the next event first.
        if (!subscriber->cancelled)
            subscriber->handler(event);
    }
}

int FakeGuidanceService::subscriberCount() const
{
    // Cancelled subscribers stay in the list, so its size would count too many.
    return int(std::count_if(m_subscribers.begin(), m_subscribers.end(),
                             [](const auto &subscriber) { return !subscriber->cancelled; }));
}

QCoro::Task<bool> FakeGuidanceService::termsAccepted()
{
    record(u"termsAccepted"_s);
    co_return termsAnswer;
}

QCoro::Task<> FakeGuidanceService::showTermsDialog(QString, QString)
{
    record(u"showTermsDialog"_s);
    co_return;
}

QCoro::Task<> FakeGuidanceService::initializeSession()
{
    record(u"initializeSession"_s);
    co_return;
}

QCoro::Task<> FakeGuidanceService::setAudioGuidance(bool spoken)
{
    record(u"setAudioGuidance"_s);
    audioGuidance = spoken;
    co_return;
}

QCoro::Task<> FakeGuidanceService::setDestinations(GuidanceDestinations newDestinations)
{
    record(u"setDestinations"_s);
    destinations = std::move(newDestinations);
    co_return;
}

QCoro::Task<> FakeGuidanceService::startGuidance()
{
    record(u"startGuidance"_s);
    guidanceRunning = true;
    co_return;
}

QCoro::Task<> FakeGuidanceService::stopGuidance()
{
    record(u"stopGuidance"_s);
    guidanceRunning = false;
    co_return;
}

QCoro::Task<> FakeGuidanceService::endGuidance()
{
    record(u"endGuidance"_s);
    guidanceRunning = false;
    co_return;
}

QCoro::Task<> FakeGuidanceService::cleanup()
{
    // Only logged: `guidanceRunning`, the destinations and the subscribers stay as they were.
    record(u"cleanup"_s);
    co_return;
}

QCoro::Task<QList<GeoPosition>> FakeGuidanceService::travelledRoute()
{
    record(u"travelledRoute"_s);
    co_return drive.mid(0, travelledCount);
}

QCoro::Task<std::shared_ptr<GuidanceSubscription>>
FakeGuidanceService::onNavInfo(std::function<void(GuidanceNavInfo)> handler)
{
    record(u"onNavInfo"_s);
    auto subscriber = std::make_shared<Subscriber>();
    subscriber->handler = std::move(handler);
    m_subscribers.push_back(subscriber);
    // The lambda holds the subscriber and not the service, so cancelling works even after the
    // service is gone. Dropping the returned subscription cancels too, so the caller has to keep
    // it to go on receiving events.
    co_return std::make_shared<GuidanceSubscription>([subscriber] { subscriber->cancelled = true; });
}

QCoro::Task<QString> FakeGuidanceService::registerMarkerImage(QByteArray png)
{
    record(u"registerMarkerImage"_s);
    markerImages.append(std::move(png));
    // The index of the image just appended: the first gets "0", the second "1".
    co_return QString::number(markerImages.size() - 1);
}

QCoro::Task<> FakeGuidanceService::afterNavInfoSubscribed()
{
    record(u"afterNavInfoSubscribed"_s);
    co_return;
}

QCoro::Task<> FakeGuidanceService::afterViewCreated()
{
    record(u"afterViewCreated"_s);
    co_return;
}

QCoro::Task<> FakeGuidanceService::continueToNextDestination()
{
    record(u"continueToNextDestination"_s);
    co_return;
}

QCoro::Task<> FakeGuidanceService::showRouteOverview()
{
    record(u"showRouteOverview"_s);
    co_return;
}

std::shared_ptr<GuidanceViewController> FakeGuidanceService::viewController()
{
    return m_view;
}

} // namespace velumo
