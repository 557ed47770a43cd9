#pragma once

#include "model/geo_position.h"
#include "platform/async.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velumo {

namespace positioning {
class Source;
struct Fix;
}

/** The states of the location permission, as the platforms report them. */
enum class LocationPermission { denied, deniedForever, whileInUse, always, unableToDetermine };

/** A failed position request; what() carries the text that is logged. */
class PositionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/** One position fix of the stream: where, how fast and in which direction. */
struct PositionFix {
    GeoPosition position;
    double speedMps = 0.0;     ///< metres per second; 0 when unknown
    double headingDeg = 0.0;   ///< 0..360 clockwise from north; 0 when unknown
    double altitudeM = 0.0;
    double accuracyM = 0.0;
};

/** The platform's geolocation: the permission, whether the service is on, the current position and a
 *  stream of fixes. Every wait completes on the UI thread. */
class LocationService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    [[nodiscard]] virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    [[nodiscard]] virtual QCoro::Task<bool> isServiceEnabled() = 0;
    /** The current position at the best accuracy; throws PositionError when none can be had. */
    [[nodiscard]] virtual QCoro::Task<GeoPosition> currentPosition() = 0;
    /** The last position the platform knows, at once and without asking for a new one; nothing when
     *  it knows none. */
    [[nodiscard]] virtual std::optional<GeoPosition> lastKnownPosition() = 0;
    /** Starts or stops the stream of positionChanged signals. */
    virtual void startUpdates() = 0;
    virtual void stopUpdates() = 0;
Q_SIGNALS:
    void positionChanged(const velumo::PositionFix &fix);
};

/** The desktop's geolocation through QtPositioning, which lives in the `positioning` feature module
 *  (platform/positioning_module.h), loaded with the source at the first call. A desktop has no
 *  permission dialog: the permission reads as granted. When the environment variable VELUMO_NMEA_FILE
 *  names an NMEA log, that file is replayed as the position source, so that a recorded drive can stand
 *  in for a real one. Without the module (an error names why) it acts as a platform without a
 *  position source: the service reads as off. */
class QtLocationService final : public LocationService {
    Q_OBJECT
public:
    explicit QtLocationService(QObject *parent = nullptr);
    /** Over the feature module `moduleName` (tests name a missing one). */
    explicit QtLocationService(const QString &moduleName, QObject *parent = nullptr);
    ~QtLocationService() override;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<bool> isServiceEnabled() override;
    QCoro::Task<GeoPosition> currentPosition() override;
    std::optional<GeoPosition> lastKnownPosition() override;
    void startUpdates() override;
    void stopUpdates() override;

private:
    struct Request;
    positioning::Source *source();
    void fixArrived(const positioning::Fix &fix);
    void answerRequests(const positioning::Fix *fix);
    QString m_moduleName;
    std::unique_ptr<positioning::Source> m_source;
    bool m_sourceTried = false;
    std::vector<std::shared_ptr<Request>> m_requests; ///< waiting for the next fix or error
};

/** A scripted geolocation for tests and for the demo without a position source. */
class FakeLocationService final : public LocationService {
    Q_OBJECT
public:
    using LocationService::LocationService;
    /** A request that never answered ends with a PositionError when the fake goes. */
    ~FakeLocationService() override { m_release.fire(); }
    LocationPermission permission = LocationPermission::whileInUse;
    LocationPermission requestAnswer = LocationPermission::whileInUse;
    bool serviceEnabled = true;
    std::optional<GeoPosition> position = GeoPosition{48.1374, 11.5755};
    bool neverAnswers = false;      ///< currentPosition() waits forever
    std::optional<GeoPosition> lastKnown; ///< what lastKnownPosition() gives
    int permissionRequests = 0;
    int positionRequests = 0;
    int lastKnownRequests = 0;

    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<bool> isServiceEnabled() override;
    QCoro::Task<GeoPosition> currentPosition() override;
    std::optional<GeoPosition> lastKnownPosition() override
    {
        ++lastKnownRequests;
        return lastKnown;
    }
    void startUpdates() override {}
    void stopUpdates() override {}
    /** Emits positionChanged as a real source would. */
    void emitFix(const PositionFix &fix) { Q_EMIT positionChanged(fix); }

private:
    OneShot m_release;
};

inline constexpr const char *kNoPermissionText = "Keine Berechtigung für den Standort Service.";
inline constexpr const char *kPermissionForeverText = "Standort Berechtigung sind permanent deaktiviert.";
inline constexpr const char *kServiceOffText = "Standort Service ist nicht aktiviert.";

/** Which check `determinePosition` makes first: the start-up asks for the permission first, the
 *  navigation screen looks at the service first. Only the failure text differs when both fail. */
enum class PositionCheckOrder { permissionFirst, serviceFirst };

/** The current position at the best accuracy, after checking (and at most once requesting) the
 *  location permission and checking that the location service is on. Fails with a PositionError whose
 *  text is one of the three German messages above, or the service's own error of the position request. */
[[nodiscard]] QCoro::Task<GeoPosition> determinePosition(LocationService &location, PositionCheckOrder order);

} // namespace velumo

Q_DECLARE_METATYPE(velumo::PositionFix)
