#pragma once

#include "backend/backend_client.h"
#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "model/uuid.h"

#include "support/backend_fixture.h"

#include <QString>

#include <memory>
#include <stdexcept>

namespace velumo::Test {

/** The single backend of the application, pointed at the stand-in, with requests that carry the
 *  access token of whichever test account is signed in. `signIn` also makes that account the
 *  signed-in user of the global data, as the log-in does. */
class SignedInBackend {
public:
    SignedInBackend() : m_fixture(BackendFixture::instance())
    {
        BackendConfig config;
        config.baseUrl = m_fixture.url();
        config.anonKey = m_fixture.anonKey();
        auto client = std::make_unique<BackendClient>(config);
        client->setAccessTokenSource(&m_tokens);
        resetDatabaseBackendForTests();
        setDatabaseBackend(std::make_unique<DatabaseBackendSupabase>(std::move(client)));
    }
    ~SignedInBackend() { resetDatabaseBackendForTests(); }
    SignedInBackend(const SignedInBackend &) = delete;
    SignedInBackend &operator=(const SignedInBackend &) = delete;

    [[nodiscard]] BackendFixture &fixture() { return m_fixture; }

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
