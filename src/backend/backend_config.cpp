#include "backend/backend_config.h"

namespace velumo {

using namespace Qt::StringLiterals;

BackendConfig BackendConfig::fromSettings(const ServiceSettings &settings)
{
    BackendConfig config;
    config.anonKey = settings.backendAnonKey;
    if (settings.hasBackend()) {
        QUrl base = settings.backendUrl.adjusted(QUrl::StripTrailingSlash | QUrl::RemoveQuery | QUrl::RemoveFragment);
        config.baseUrl = base;
    }
    return config;
}

QUrl BackendConfig::endpoint(QStringView path, const QByteArray &encodedQuery) const
{
    // Built from encoded bytes so that Qt keeps every escape of the query exactly as written (a
    // QUrlQuery would decode "%41" and treat "+" loosely).
    QByteArray encoded = baseUrl.toEncoded(QUrl::StripTrailingSlash) + path.toUtf8();
    if (!encodedQuery.isEmpty())
        encoded += '?' + encodedQuery;
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

} // namespace velumo
