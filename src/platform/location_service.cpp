/*
 * Gives the application its position, from a source loaded out of a feature module or from a
 * scripted fake. Requests for the current position queue up in m_requests, and the source's next
 * fix or error answers the whole queue at once, while fixes also go out as positionChanged.
 * determinePosition() works on either service: it runs the permission and service checks in the
 * order asked for, and the first one to throw ends it before a position is requested.
 */
#include "platform/location_service.h"

#include "platform/async.h"
#include "platform/feature_module.h"
#include "platform/log.h"
#include "platform/positioning_module.h"

#include <QPointer>

#include <utility>

namespace velumo {

namespace {
PositionFix toPositionFix(const positioning::Fix &fix)
{
    PositionFix result;
    result.position = GeoPosition{fix.latitude, fix.longitude};
    result.speedMps = fix.speedMps;
    result.headingDeg = fix.headingDeg;
    result.altitudeM = fix.altitudeM;
    result.accuracyM = fix.accuracyM;
    return result;
}
} // namespace

/** One currentPosition() waiting for the source's next fix or error. */
struct QtLocationService::Request {
    OneShot done;
    // Stays empty when an error ended the wait.
    std::optional<positioning::Fix> answer;
};

QtLocationService::QtLocationService(QObject *parent)
    : QtLocationService(positioning::defaultModuleName(), parent)
{
}

QtLocationService::QtLocationService(const QString &moduleName, QObject *parent)
    : LocationService(parent), m_moduleName(moduleName)
{
    // Lets a PositionFix travel through queued signal connections.
    qRegisterMetaType<velumo::PositionFix>();
}

// Defined here because destroying m_source needs the complete Source type, which the header only
// declares.
QtLocationService::~QtLocationService() = default;

positioning::Source *QtLocationService::source()
{
    if (m_sourceTried)
        return m_source.get();
    // Set before the attempt, so a failed load counts as tried: later calls return null without
    // loading or logging again.
    m_sourceTried = true;
    // Loading the module maps QtPositioning, and making the source loads its plugins: both wait for
    // the first call, which the start-up makes only after its first frame.
    QString error;
    const auto entry =
        featureModuleFunctionAs<positioning::SourceEntry>(m_moduleName, positioning::kModuleEntry, &error);
    if (entry == nullptr) {
        appLogger()->error("QtLocationService - no position source: {}", error);
        return nullptr;
    }
    m_source.reset(entry(qEnvironmentVariable("VELUMO_NMEA_FILE")));
    if (m_source) {
        // The callbacks hold a bare this, which relies on the service owning the source.
        m_source->onPositionUpdated = [this](const positioning::Fix &fix) { fixArrived(fix); };
        // Which error it was makes no difference here; the waiting requests end without an answer.
        m_source->onError = [this](positioning::SourceError) { answerRequests(nullptr); };
    }
    return m_source.get();
}

void QtLocationService::fixArrived(const positioning::Fix &fix)
{
    // A receiver of the signal may delete this service, and the queue must not be touched after
    // that.
    const QPointer<QtLocationService> alive(this);
    Q_EMIT positionChanged(toPositionFix(fix));
    if (alive)
        answerRequests(&fix);
}

void QtLocationService::answerRequests(const positioning::Fix *fix)
{
    // Taken first: a resumed request may ask again, or destroy this service.
    const auto requests = std::exchange(m_requests, {});
    // The local list keeps each request alive through the loop. A request made by a resumed caller
    // lands in the emptied m_requests and waits for the following fix or error.
    for (const auto &request : requests) {
        if (fix != nullptr)
            request->answer = *fix;
        request->done.fire();
    }
}

QCoro::Task<LocationPermission> QtLocationService::checkPermission()
{
    co_return LocationPermission::whileInUse;
}

QCoro::Task<LocationPermission> QtLocationService::requestPermission()
{
    co_return LocationPermission::whileInUse;
}

QCoro::Task<bool> QtLocationService::isServiceEnabled()
{
    // Only a missing source or the errors access and closed read as off; with another error the
    // service still counts as on.
    auto *src = source();
    co_return src != nullptr && src->error() != positioning::SourceError::access &&
        src->error() != positioning::SourceError::closed;
}

QCoro::Task<GeoPosition> QtLocationService::currentPosition()
{
    auto *src = source();
    if (src == nullptr)
        throw PositionError("no position source");
    // The next fix or error ends the wait, whichever comes first.
    const auto request = std::make_shared<Request>();
    // Queued before the source is asked, so that an answer given during the call below still finds
    // it.
    m_requests.push_back(request);
    src->requestUpdate(30000);
    co_await request->done.wait();
    // An empty answer means an error came first; a fix marked invalid fails the same way. From the
    // wait on, only the request is used and no member, so the service may be gone by now.
    if (!request->answer || !request->answer->valid)
        throw PositionError("position request failed");
    co_return toPositionFix(*request->answer).position;
}

std::optional<GeoPosition> QtLocationService::lastKnownPosition()
{
    auto *src = source();
    if (src == nullptr)
        return std::nullopt;
    const std::optional<positioning::Fix> fix = src->lastKnownPosition();
    if (!fix)
        return std::nullopt;
    return toPositionFix(*fix).position;
}

void QtLocationService::startUpdates()
{
    if (auto *src = source())
        src->startUpdates();
}

void QtLocationService::stopUpdates()
{
    if (auto *src = source())
        src->stopUpdates();
}

namespace {

QCoro::Task<> requirePermission(LocationService &location)
{
    // Only denied leads to a request: if that is answered with whileInUse the check passes, while
    // a second denied throws. deniedForever throws without asking, and unableToDetermine passes.
    const LocationPermission permission = co_await location.checkPermission();
    if (permission == LocationPermission::denied) {
        const LocationPermission answer = co_await location.requestPermission();
        if (answer == LocationPermission::denied)
            throw PositionError(kNoPermissionText);
        if (answer == LocationPermission::deniedForever)
            throw PositionError(kPermissionForeverText);
    } else if (permission == LocationPermission::deniedForever) {
        throw PositionError(kPermissionForeverText);
    }
}

QCoro::Task<> requireService(LocationService &location)
{
    const bool serviceOn = co_await location.isServiceEnabled(); // never inside the condition: see DEVELOPING.md
    if (!serviceOn)
        throw PositionError(kServiceOffText);
}

} // namespace

QCoro::Task<GeoPosition> determinePosition(LocationService &location, PositionCheckOrder order)
{
    if (order == PositionCheckOrder::serviceFirst) {
        co_await requireService(location);
        co_await requirePermission(location);
    } else {
        co_await requirePermission(location);
        co_await requireService(location);
    }
    co_return co_await location.currentPosition();
}

QCoro::Task<LocationPermission> FakeLocationService::checkPermission()
{
    co_return permission;
}

QCoro::Task<LocationPermission> FakeLocationService::requestPermission()
{
    ++permissionRequests;
    // Kept as the new state, so a later checkPermission() reports what the request answered.
    permission = requestAnswer;
    co_return requestAnswer;
}

QCoro::Task<bool> FakeLocationService::isServiceEnabled()
{
    co_return serviceEnabled;
}

QCoro::Task<GeoPosition> FakeLocationService::currentPosition()
{
    ++positionRequests;
    if (neverAnswers) {
        co_await m_release.wait(); // fired only when the fake goes
        // Reached while the fake is being destroyed, so no member may be used from here on.
        throw PositionError("position request abandoned");
    }
    if (!position)
        throw PositionError("position request failed");
    co_return *position;
}

} // namespace velumo
