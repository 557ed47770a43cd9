#pragma once

#include "poi/charging_station_backend_enbw.h"
#include "poi/going_electric.h"
#include "standin/enbw_standin.h"
#include "standin/goingelectric_standin.h"

#include "support/test_data.h"

#include <QNetworkAccessManager>

#include <memory>

namespace velumo::Test {

/** The GoingElectric and EnBW stand-ins on loopback and the two clients pointed at them. The stand-ins
 *  take only the keys below; the clients send whatever `goingElectricKey` and `enbwKey` hold at each
 *  request. */
struct ChargingFixture {
    inline static const QString kGoingElectricKey = QStringLiteral("ge-key-3a9f");
    inline static const QString kEnbwKey = QStringLiteral("enbw-key-51c2");

    standin::GoingElectricStandin goingElectricStandin{QStringList{kGoingElectricKey}};
    standin::EnbwStandin enbwStandin{QStringList{kEnbwKey}};
    QNetworkAccessManager network;
    QString goingElectricKey = kGoingElectricKey;
    QString enbwKey = kEnbwKey;
    std::unique_ptr<ChargingStationBackendEnbw> enbw;
    std::unique_ptr<GoingElectric> client;

    ChargingFixture()
    {
        goingElectricStandin.start();
        enbwStandin.start();
        ServiceSettings settings;
        settings.goingElectricUrl = goingElectricStandin.url();
        settings.enbwUrl = enbwStandin.url();
        settings.enbwWebUrl = QUrl(QStringLiteral("https://www.enbw.example"));
        enbw = std::make_unique<ChargingStationBackendEnbw>(&network, settings, [this] { return enbwKey; });
        client = std::make_unique<GoingElectric>(&network, settings, [this] { return goingElectricKey; }, enbw.get());
    }

    /** A sample answer of tests/data/<file>, for requests to `path` whose query holds `query`. */
    static standin::RecordedAnswer answer(const char *path, const QString &file, QByteArray query = {},
                                          int status = 200)
    {
        standin::RecordedAnswer recorded = standin::recordedAnswer(QString::fromLatin1(path), readData(file), status);
        recorded.queryContains = std::move(query);
        return recorded;
    }

    void serveGoingElectric(const QString &file, QByteArray query = {}, int status = 200)
    {
        goingElectricStandin.serve(answer(standin::GoingElectricStandin::kChargePointsPath, file, std::move(query), status));
    }
    void serveEnbwList(const QString &file, int status = 200)
    {
        enbwStandin.serve(answer(standin::EnbwStandin::kStationsPath, file, {}, status));
    }
};

} // namespace velumo::Test
