#pragma once

#include "backend/backend_client.h"
#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/uuid.h"

#include "support/backend_fixture.h"

#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include <memory>
#include <stdexcept>

namespace velumo::Test {

/** The single backend of the application, pointed at the stand-in, with requests that carry the
 *  access token of whichever test account is signed in. `signIn` also makes that account the
 *  signed-in user of the global data, as the log-in does. */
class SignedInBackend {
public:
    SignedInBackend() : m_fixture(BackendFixture::instance()) { install(m_fixture.url()); }
    ~SignedInBackend() { resetDatabaseBackendForTests(); }
    SignedInBackend(const SignedInBackend &) = delete;
    SignedInBackend &operator=(const SignedInBackend &) = delete;

    [[nodiscard]] BackendFixture &fixture() { return m_fixture; }

    /** While on, the backend's requests go to a loopback port where nothing listens, so that every
     *  connection is refused (the service is down); off: to the stand-in again. */
    void refuseConnections(bool refuse)
    {
        if (!refuse) {
            install(m_fixture.url());
            return;
        }
        QTcpServer probe; // a port that was free a moment ago, and nobody listens on it now
        if (!probe.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("no free loopback port");
        const quint16 port = probe.serverPort();
        probe.close();
        QUrl closed;
        closed.setScheme(QStringLiteral("http"));
        closed.setHost(QStringLiteral("127.0.0.1"));
        closed.setPort(port);
        install(closed);
    }

    void signIn(const UserSession &user, const QString &name = QString())
    {
        m_tokens.token = user.accessToken;
        globalData().currentUser->id = user.userId;
        globalData().currentUser->name = name;
    }

    /** A share notification from `sender` to `receiver` for the record `dataId`, sent as the
     *  sender; throws when the backend refuses it. */
    void sendShare(const UserSession &sender, const UserSession &receiver, const QString &notificationClass,
                   const QString &dataId)
    {
        const nlohmann::json row = {{"id", newUuid().toStdString()},
                                    {"userId", receiver.userId.toStdString()},
                                    {"sharedUserId", sender.userId.toStdString()},
                                    {"sharedDataId", dataId.toStdString()},
                                    {"notificationClass", notificationClass.toStdString()}};
        const HttpReply reply = m_fixture.post(QStringLiteral("/rest/v1/notifications"), row, sender.accessToken);
        if (reply.status != 201)
            throw std::runtime_error("the share notification was refused: " + reply.body.toStdString());
    }

private:
    void install(const QUrl &baseUrl)
    {
        BackendConfig config;
        config.baseUrl = baseUrl;
        config.anonKey = m_fixture.anonKey();
        auto client = std::make_unique<BackendClient>(config);
        client->setAccessTokenSource(&m_tokens);
        resetDatabaseBackendForTests();
        setDatabaseBackend(std::make_unique<DatabaseBackendSupabase>(std::move(client)));
    }

    class FixedToken : public AccessTokenSource {
    public:
        QCoro::Task<QString> accessTokenForRequest() override
        {
            QString copy = token; // `co_return member;` would move the member out
            co_return copy;
        }
        QString token;
    };

    BackendFixture &m_fixture;
    FixedToken m_tokens;
};

} // namespace velumo::Test
