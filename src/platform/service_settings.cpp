/*
 * Works out where each hosted service is reached, asking the environment first, then the ini file,
 * then a built-in address. A configured address has to pass isAcceptableServiceUrl before it
 * enters the settings; a refused one is logged and gives way to the default, so one bad entry
 * never stops the load. The anonymous key is plain text and skips that check.
 */
#include "platform/service_settings.h"

#include "platform/app_paths.h"
#include "platform/log.h"

#include <QHostAddress>
#include <QSettings>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

QString readSetting(const QSettings &ini, const char *name)
{
    // A variable that is set but empty counts as unset, so it cannot blank out a value from the
    // ini file.
    const QString fromEnvironment = qEnvironmentVariable(name);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return ini.value(QString::fromLatin1(name)).toString();
}

QUrl urlSetting(const QSettings &ini, const char *name, const QString &fallback)
{
    const QString text = readSetting(ini, name);
    if (text.isEmpty())
        return fallback.isEmpty() ? QUrl() : QUrl(fallback);
    const QUrl url(text);
    if (!isAcceptableServiceUrl(url)) {
        // The log names the setting but not the refused text.
        appLogger()->error("ServiceSettings - {}: only https, or http on a loopback host, is accepted", name);
        return fallback.isEmpty() ? QUrl() : QUrl(fallback);
    }
    return url;
}

} // namespace

bool isAcceptableServiceUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https"_s)
        return true;
    if (url.scheme() != u"http"_s)
        return false;
    if (url.host() == u"localhost"_s)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

ServiceSettings loadServiceSettings(const QString &iniPath)
{
    const QSettings ini(iniPath.isEmpty() ? appConfigDir() + u"/velumo.ini"_s : iniPath, QSettings::IniFormat);
    ServiceSettings settings;
    settings.backendUrl = urlSetting(ini, "VELUMO_BACKEND_URL", {});
    settings.backendAnonKey = readSetting(ini, "VELUMO_BACKEND_ANON_KEY");
    settings.routesUrl = urlSetting(ini, "VELUMO_ROUTES_URL", u"https://routes.googleapis.com"_s);
    settings.roadsUrl = urlSetting(ini, "VELUMO_ROADS_URL", u"https://roads.googleapis.com"_s);
    settings.elevationUrl = urlSetting(ini, "VELUMO_ELEVATION_URL", u"https://maps.googleapis.com"_s);
    settings.placesUrl = urlSetting(ini, "VELUMO_PLACES_URL", u"https://places.googleapis.com"_s);
    settings.enbwUrl = urlSetting(ini, "VELUMO_ENBW_URL", u"https://enbw-emp.azure-api.net"_s);
    settings.enbwWebUrl = urlSetting(ini, "VELUMO_ENBW_WEB_URL", u"https://www.enbw.com"_s);
    settings.goingElectricUrl = urlSetting(ini, "VELUMO_GOINGELECTRIC_URL", u"https://api.goingelectric.de"_s);
    settings.speedCameraUrl = urlSetting(ini, "VELUMO_SPEEDCAMERA_URL", u"https://cdn2.atudo.net"_s);
    const QString tiles = readSetting(ini, "VELUMO_TILES_URL");
    const QUrl tilesBase(QString(tiles).replace(u"{z}"_s, u"0"_s).replace(u"{x}"_s, u"0"_s).replace(u"{y}"_s, u"0"_s));
    if (!tiles.isEmpty() && isAcceptableServiceUrl(tilesBase)) {
        settings.tileUrlTemplate = tiles;
    } else {
        if (!tiles.isEmpty())
            appLogger()->error("ServiceSettings - VELUMO_TILES_URL: only https, or http on a loopback host, is accepted");
        settings.tileUrlTemplate = u"https://tile.openstreetmap.org/{z}/{x}/{y}.png"_s;
    }
    return settings;
}

} // namespace velumo
