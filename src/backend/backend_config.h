#pragma once

#include "platform/service_settings.h"

#include <QString>
#include <QUrl>

namespace velumo {

/** Where the hosted backend lives and the project's public key: the REST table interface is
 *  `baseUrl` + "/rest/v1", the authentication service `baseUrl` + "/auth/v1". */
struct BackendConfig {
    QUrl baseUrl;    ///< without a trailing "/"; empty when the deployment names no backend
    QString anonKey; ///< sent as "apikey" with every request, and as the bearer when no session exists

    [[nodiscard]] static BackendConfig fromSettings(const ServiceSettings &settings);
    [[nodiscard]] bool isConfigured() const { return baseUrl.isValid() && !baseUrl.isEmpty(); }
    /** The URL of `path` below the base ("/rest/v1/carData"), with an already encoded query. */
    [[nodiscard]] QUrl endpoint(QStringView path, const QByteArray &encodedQuery = {}) const;
};

} // namespace velumo
