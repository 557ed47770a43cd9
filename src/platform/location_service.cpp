#include "platform/location_service.h"

#include "platform/async.h"
#include "platform/log.h"

#include <QGeoPositionInfoSource>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorosignal.h>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {
PositionFix toFix(const QGeoPositionInfo &info)
{
    PositionFix fix;
    fix.position = GeoPosition{info.coordinate().latitude(), info.coordinate().longitude()};
    if (info.hasAttribute(QGeoPositionInfo::GroundSpeed))
        fix.speedMps = info.attribute(QGeoPositionInfo::GroundSpeed);
    if (info.hasAttribute(QGeoPositionInfo::Direction))
        fix.headingDeg = info.attribute(QGeoPositionInfo::Direction);
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
        fix.accuracyM = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    if (info.coordinate().type() == QGeoCoordinate::Coordinate3D)
        fix.altitudeM = info.coordinate().altitude();
    return fix;
}
} // namespace

QtLocationService::QtLocationService(QObject *parent) : LocationService(parent)
{
    qRegisterMetaType<velumo::PositionFix>();
}

QtLocationService::~QtLocationService() = default;

QGeoPositionInfoSource *QtLocationService::source()
{
    if (m_sourceTried)
        return m_source;
    m_sourceTried = true;
    const QString nmeaFile = qEnvironmentVariable("VELUMO_NMEA_FILE");
    if (!nmeaFile.isEmpty()) {
        QVariantMap parameters;
        parameters.insert(u"nmea.source"_s, QUrl::fromLocalFile(nmeaFile).toString());
        m_source = QGeoPositionInfoSource::createSource(u"nmea"_s, parameters, this);
    } else {
        m_source = QGeoPositionInfoSource::createDefaultSource(this);
    }
    if (m_source) {
        m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
        connect(m_source, &QGeoPositionInfoSource::positionUpdated, this,
                [this](const QGeoPositionInfo &info) { Q_EMIT positionChanged(toFix(info)); });
    }
    return m_source;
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
    auto *src = source();
    co_return src != nullptr && src->error() != QGeoPositionInfoSource::AccessError &&
        src->error() != QGeoPositionInfoSource::ClosedError;
}

QCoro::Task<GeoPosition> QtLocationService::currentPosition()
{
    auto *src = source();
    if (src == nullptr)
        throw PositionError("no position source");
    // positionUpdated and errorOccurred race; whichever comes first ends the wait.
    auto done = std::make_shared<OneShot>();
    auto answer = std::make_shared<std::optional<QGeoPositionInfo>>();
    const auto c1 = connect(src, &QGeoPositionInfoSource::positionUpdated, done.get(),
                            [done = done.get(), answer](const QGeoPositionInfo &info) {
                                *answer = info;
                                done->fire();
                            });
    const auto c2 = connect(src, &QGeoPositionInfoSource::errorOccurred, done.get(),
                            [done = done.get()](QGeoPositionInfoSource::Error) { done->fire(); });
    src->requestUpdate(30000);
    co_await done->wait();
    disconnect(c1);
    disconnect(c2);
    if (!answer->has_value() || !(*answer)->isValid())
        throw PositionError("position request failed");
    co_return toFix(**answer).position;
}

std::optional<GeoPosition> QtLocationService::lastKnownPosition()
{
    auto *src = source();
    if (src == nullptr)
        return std::nullopt;
    const QGeoPositionInfo info = src->lastKnownPosition();
    if (!info.isValid())
        return std::nullopt;
    return toFix(info).position;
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
        throw PositionError("position request abandoned");
    }
    if (!position)
        throw PositionError("position request failed");
    co_return *position;
}

} // namespace velumo
