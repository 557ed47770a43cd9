// The positioning feature module: QtPositioning behind the plain interface of positioning_module.h.
#include "platform/positioning_module.h"

#include <QGeoPositionInfoSource>
#include <QUrl>
#include <QVariantMap>

#include <memory>

namespace velumo::positioning {

namespace {

using namespace Qt::StringLiterals;

Fix toFix(const QGeoPositionInfo &info)
{
    Fix fix;
    fix.valid = info.isValid();
    // Copied without a test: an invalid coordinate can yield NaN here, so `valid` has to be
    // checked before the numbers are used.
    fix.latitude = info.coordinate().latitude();
    fix.longitude = info.coordinate().longitude();
    if (info.hasAttribute(QGeoPositionInfo::GroundSpeed))
        fix.speedMps = info.attribute(QGeoPositionInfo::GroundSpeed);
    if (info.hasAttribute(QGeoPositionInfo::Direction))
        fix.headingDeg = info.attribute(QGeoPositionInfo::Direction);
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
        fix.accuracyM = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    // Only a 3D coordinate has an altitude; a 2D one would give NaN.
    if (info.coordinate().type() == QGeoCoordinate::Coordinate3D)
        fix.altitudeM = info.coordinate().altitude();
    return fix;
}

SourceError toError(QGeoPositionInfoSource::Error error)
{
    switch (error) {
    case QGeoPositionInfoSource::NoError:
        return SourceError::none;
    case QGeoPositionInfoSource::AccessError:
        return SourceError::access;
    case QGeoPositionInfoSource::ClosedError:
        return SourceError::closed;
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return SourceError::updateTimeout;
    case QGeoPositionInfoSource::UnknownSourceError:
        break;
    }
    // Reached by UnknownSourceError and by any value the switch does not list.
    return SourceError::unknown;
}

class QtSource final : public Source {
public:
    // `source` must not be null, as it is used at once. This object becomes its only owner.
    explicit QtSource(std::unique_ptr<QGeoPositionInfoSource> source) : m_source(std::move(source))
    {
        m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
        // Invalid positions are passed on as well, with Fix::valid false; lastKnownPosition()
        // filters them out instead.
        QObject::connect(m_source.get(), &QGeoPositionInfoSource::positionUpdated, m_source.get(),
                         [this](const QGeoPositionInfo &info) {
                             // Copied first: the callback may destroy this source.
                             if (const auto callback = onPositionUpdated)
                                 callback(toFix(info));
                         });
        // A requestUpdate() that runs out of time arrives here as updateTimeout.
        QObject::connect(m_source.get(), &QGeoPositionInfoSource::errorOccurred, m_source.get(),
                         [this](QGeoPositionInfoSource::Error error) {
                             if (const auto callback = onError)
                                 callback(toError(error));
                         });
    }

    SourceError error() const override { return toError(m_source->error()); }
    std::optional<Fix> lastKnownPosition() const override
    {
        const QGeoPositionInfo info = m_source->lastKnownPosition();
        if (!info.isValid())
            return std::nullopt;
        return toFix(info);
    }
    // A timeout of 0 lets Qt choose a period. The single request is independent of startUpdates()
    // and stopUpdates().
    void requestUpdate(int timeoutMs) override { m_source->requestUpdate(timeoutMs); }
    void startUpdates() override { m_source->startUpdates(); }
    void stopUpdates() override { m_source->stopUpdates(); }

private:
    std::unique_ptr<QGeoPositionInfoSource> m_source;
};

} // namespace

} // namespace velumo::positioning

// The C symbol must stay equal to kModuleEntry, by which it is named.
extern "C" Q_DECL_EXPORT velumo::positioning::Source *velumoCreatePositionSource(const QString &nmeaFile)
{
    using namespace Qt::StringLiterals;
    std::unique_ptr<QGeoPositionInfoSource> source;
    if (!nmeaFile.isEmpty()) {
        QVariantMap parameters;
        parameters.insert(u"nmea.source"_s, QUrl::fromLocalFile(nmeaFile).toString());
        source.reset(QGeoPositionInfoSource::createSource(u"nmea"_s, parameters, nullptr));
    } else {
        source.reset(QGeoPositionInfoSource::createDefaultSource(nullptr));
    }
    // Either factory returns null when no plugin can serve the request; QtSource must never
    // receive that.
    if (!source)
        return nullptr;
    // Ownership leaves as a raw pointer, which the caller has to delete.
    return new velumo::positioning::QtSource(std::move(source));
}
