#pragma once

// What the application and the positioning feature module (libvelumo_positioning_module.so,
// QtPositioning and its plugins inside) share. Header only and without Q_OBJECT: the module links no
// velumo library. Events come back through plain callbacks on the thread that made the source (the UI
// thread); a callback may destroy the source that calls it.

#include <QString>

#include <functional>
#include <optional>

namespace velumo::positioning {

/** One position as the source reported it. */
struct Fix {
    bool valid = false; ///< a coordinate and a time; an invalid fix answers no request
    double latitude = 0.0;
    double longitude = 0.0;
    double speedMps = 0.0;   ///< 0 when unknown
    double headingDeg = 0.0; ///< 0 when unknown
    double altitudeM = 0.0;  ///< 0 when unknown
    double accuracyM = 0.0;  ///< horizontal; 0 when unknown
};

/** The last error of a source. */
enum class SourceError { none, access, closed, updateTimeout, unknown };

/** One QGeoPositionInfoSource, set to every positioning method. */
class Source {
public:
    virtual ~Source() = default;
    [[nodiscard]] virtual SourceError error() const = 0;
    /** The last position the platform knows, without asking for a new one. */
    [[nodiscard]] virtual std::optional<Fix> lastKnownPosition() const = 0;
    /** Asks for one fix: it comes through `onPositionUpdated`, or `onError` within the timeout. */
    virtual void requestUpdate(int timeoutMs) = 0;
    virtual void startUpdates() = 0;
    virtual void stopUpdates() = 0;

    std::function<void(const Fix &fix)> onPositionUpdated;
    std::function<void(SourceError error)> onError;
};

/** The exported entry: the platform's default source, or the replay of the NMEA log `nmeaFile` when it
 *  is not empty; owned by the caller. Null when the platform has no such source. */
using SourceEntry = Source *(*)(const QString &nmeaFile);
inline constexpr char kModuleEntry[] = "velumoCreatePositionSource";

/** The module's default name. */
inline QString defaultModuleName()
{
    return QStringLiteral("positioning");
}

} // namespace velumo::positioning
