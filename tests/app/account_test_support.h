#pragma once

#include "app/account_view.h"
#include "auth/auth_client.h"
#include "auth/callback_handler.h"
#include "auth/local_http_server.h"
#include "auth/pkce_file_storage.h"
#include "backend/backend_client.h"
#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "routing/routing_calculations_backend_google.h"
#include "support/await.h"
#include "support/backend_fixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>

namespace velumo::Test {

/** The account screens' view, answering at once: records every message and overlay change, answers
 *  the yes/no questions from a queue (no when it is empty), and can run a hook while a message is
 *  "open" (a link followed while the dialog shows). */
class FakeAccountView final : public AccountView {
public:
    struct Message {
        QString title;
        QString text;
    };

    bool shown = true;
    bool overlay = false;
    int overlayShows = 0;
    int closes = 0;
    int homeScreens = 0;
    int registrations = 0;
    int passwordChanges = 0;
    QList<Message> messages;
    QStringList questions;
    std::deque<bool> answers;
    std::function<void()> whileMessageShown;

    [[nodiscard]] bool isShown() const override { return shown; }
    QCoro::Task<> showMessage(QString title, QString text) override
    {
        messages.append({title, text});
        if (whileMessageShown) {
            auto hook = std::exchange(whileMessageShown, {});
            hook();
        }
        co_return;
    }
    QCoro::Task<bool> askYesNo(QString title, QString, QString, QString) override
    {
        questions.append(title);
        bool answer = false;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    void showOverlay() override
    {
        overlay = true;
        ++overlayShows;
    }
    void hideOverlay() override { overlay = false; }
    void close() override
    {
        ++closes;
        shown = false;
    }
    void openHomeScreen() override
    {
        ++homeScreens;
        shown = false;
    }
    void openRegistration() override { ++registrations; }
    void openPasswordChange() override { ++passwordChanges; }
};

/** The single backend, authentication client and code-verifier file of the application, pointed at
 *  the backend stand-in, with preferences and the session secret in memory. Each test program makes
 *  one and calls `reset()` between tests. */
class AccountEnvironment {
public:
    AccountEnvironment() : m_fixture(BackendFixture::instance()) {}
    ~AccountEnvironment() { tearDown(); }

    [[nodiscard]] BackendFixture &fixture() { return m_fixture; }
    [[nodiscard]] MemoryPreferences &preferences() { return *m_preferences; }
    [[nodiscard]] MemorySecretStore &secrets() { return *m_secrets; }

    /** Fresh global state, a fresh client without a session, the secret store holding `storedSession`
     *  under "supabaseSession" when it is not empty. */
    void reset(const QString &storedSession = {})
    {
        tearDown();
        // A port of its own for every redirect server a test starts, also the ones that the screens'
        // register and password rows start: port 3000 may be taken by another test or a running app.
        LocalHttpServer::setPort(0);
        resetGlobalData();
        auto preferences = std::make_unique<MemoryPreferences>();
        m_preferences = preferences.get();
        globalData().setPreferences(std::move(preferences));
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);

        m_dir = std::make_unique<QTemporaryDir>();
        setPkceStorage(await(PkceFileStorage::openAt(m_dir->filePath(QStringLiteral("pkce.json")))));

        BackendConfig config;
        config.baseUrl = m_fixture.url();
        config.anonKey = m_fixture.anonKey();
        setDatabaseBackend(std::make_unique<DatabaseBackendSupabase>(std::make_unique<BackendClient>(config)));

        auto secrets = std::make_unique<MemorySecretStore>();
        if (!storedSession.isEmpty())
            await(secrets->write(QString::fromLatin1(AuthClient::kSessionSecretName), storedSession));
        m_secrets = secrets.get();
        setAuthClient(std::make_unique<AuthClient>(
            *databaseBackend().client, [] { return pkceStorage(); }, std::move(secrets)));
    }

    /** The session text in the secret store, empty when none is stored. */
    [[nodiscard]] QString storedSession() const
    {
        return m_secrets ? m_secrets->values().value(QString::fromLatin1(AuthClient::kSessionSecretName)) : QString();
    }

    /** A user row for an account, as the registration leaves it. */
    void addUserRow(const UserSession &user, const QString &name = QStringLiteral("Test User"),
                    const QString &language = QStringLiteral("en"))
    {
        m_fixture.sqlExec(QStringLiteral("INSERT INTO public.\"userData\" (id, email, name, language, "
                                         "\"denyAllSocialContacts\") VALUES ($1, $2, $3, $4, true)"),
                          {user.userId, user.email.toLower(), name, language});
    }

    /** How many requests went to the auth service's token endpoint with this grant type. */
    [[nodiscard]] int tokenRequests(const QString &grantType) const
    {
        int count = 0;
        for (const auto &request : m_fixture.requestLog())
            if (request.path == QStringLiteral("/auth/v1/token") && request.queryItem(u"grant_type") == grantType)
                ++count;
        return count;
    }

    void tearDown()
    {
        CallbackHandler::resetForTests();
        LocalHttpServer::resetForTests();
        resetRoutingCalculationsBackendGoogleForTests();
        resetAuthClientForTests();
        resetDatabaseBackendForTests();
        resetPkceStorageForTests();
        m_secrets = nullptr;
        m_preferences = nullptr;
    }

private:
    BackendFixture &m_fixture;
    std::unique_ptr<QTemporaryDir> m_dir;
    MemoryPreferences *m_preferences = nullptr; ///< owned by GlobalData
    MemorySecretStore *m_secrets = nullptr;     ///< owned by the auth client
};

/** Follows the newest mail link of that kind to `email` as a browser would: asks the stand-in for the
 *  link, then follows its redirect to the local redirect server. Gives the redirect's URL. */
inline QUrl followMailLink(BackendFixture &fixture, const QString &email, const QString &kind)
{
    const auto mails = fixture.mailbox(email);
    for (auto it = mails.crbegin(); it != mails.crend(); ++it) {
        if (it->kind != kind)
            continue;
        RawRequest request;
        request.path = it->link.path() + u'?' + it->link.query(QUrl::FullyEncoded);
        request.apiKey = false;
        const auto reply = fixture.send(request);
        const QUrl location = QUrl::fromEncoded(reply.header("location"));
        QNetworkAccessManager network;
        QNetworkRequest redirect(location);
        await([](QNetworkAccessManager *n, QNetworkRequest r) -> QCoro::Task<> {
            std::unique_ptr<QNetworkReply> answer(co_await n->get(r));
            if (answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                throw std::runtime_error("the local redirect server did not answer 200");
        }(&network, redirect));
        return location;
    }
    throw std::runtime_error("no such mail");
}

} // namespace velumo::Test
