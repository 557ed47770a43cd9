#pragma once

#include <QString>
#include <QUrl>

namespace velumo {

/** Where the hosted services live. Deployment settings, never compiled in, read in this order: the
 *  environment (VELUMO_BACKEND_URL, VELUMO_BACKEND_ANON_KEY, VELUMO_<SERVICE>_URL), then the file
 *  velumo.ini in the application's config folder (same names as keys), then the real service's
 *  address. A plain http:// address is accepted for loopback hosts only; any other is refused (logged,
 *  and the default is used). The backend has no default: an empty backendUrl means "not configured". */
struct ServiceSettings {
    QUrl backendUrl;            ///< base of "/rest/v1" and "/auth/v1"
    QString backendAnonKey;     ///< the project's public anonymous key
    QUrl routesUrl;             ///< Google Routes API
    QUrl roadsUrl;              ///< Google Roads API
    QUrl elevationUrl;          ///< Google Elevation API
    QUrl placesUrl;             ///< Google Places API
    QUrl enbwUrl;               ///< EnBW e-mobility API
    QUrl enbwWebUrl;            ///< EnBW's public web site, sent as Origin/Referer
    QUrl goingElectricUrl;      ///< GoingElectric API
    QUrl speedCameraUrl;        ///< the speed-camera and traffic points-of-interest service
    QString tileUrlTemplate;    ///< raster tiles, "{z}/{x}/{y}.png" filled in

    [[nodiscard]] bool hasBackend() const { return backendUrl.isValid() && !backendUrl.isEmpty(); }
};

/** Reads the settings; `iniPath` empty means velumo.ini in the application's config folder. */
[[nodiscard]] ServiceSettings loadServiceSettings(const QString &iniPath = {});

/** True for https, and for http on a loopback host (127.0.0.0/8, ::1, localhost). */
[[nodiscard]] bool isAcceptableServiceUrl(const QUrl &url);

} // namespace velumo
