#include "support/app_log_in.h"

#include "auth/auth_client.h"
#include "backend/api_keys.h"
#include "backend/backend_client.h"
#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "platform/secret_store.h"
#include "support/await.h"

#include <stdexcept>

namespace velumo::Test {

AppLogIn::AppLogIn(const QString &userName) : m_fixture(BackendFixture::instance()), m_user(m_fixture.newUser(userName))
{
    // The authentication client is built on the backend's client, so it is dropped first and
    // created last; the destructor drops them in the same order.
    resetAuthClientForTests();
    resetDatabaseBackendForTests();
    BackendConfig config;
    config.baseUrl = m_fixture.url();
    config.anonKey = m_fixture.anonKey();
    setDatabaseBackend(std::make_unique<DatabaseBackendSupabase>(std::make_unique<BackendClient>(config)));
    // Password sign-in needs no code verifier.
    setAuthClient(std::make_unique<AuthClient>(
        *databaseBackend().client, [] { return static_cast<PkceFileStorage *>(nullptr); },
        std::make_unique<MemorySecretStore>()));
}

AppLogIn::~AppLogIn()
{
    apiKeyList().clear();
    resetAuthClientForTests();
    resetDatabaseBackendForTests();
}

void AppLogIn::logIn()
{
    const auto session = await(authClient().signInWithPassword(m_user.email, m_user.password));
    if (!session.ok())
        throw std::runtime_error("the sign-in was refused: " + session.failure().detail.toStdString());
    globalData().currentUser->id = session.value().user.id;
    globalData().currentUser->email = session.value().user.email;
    (void)await(reloadApiKeys());
    if (apiKeyList().isEmpty())
        throw std::runtime_error("the log-in loaded no API key");
}

standin::PoiStandins::Keys AppLogIn::tableKeys()
{
    return standin::PoiStandins::keysOf(m_fixture.backend());
}

bool AppLogIn::keysIntact()
{
    const standin::PoiStandins::Keys keys = tableKeys();
    // Both sides are sorted, so order does not matter but duplicates do: a key listed twice
    // against a single table row gives false.
    const auto holds = [](Interfaces type, const QStringList &table) {
        QStringList listed;
        for (const ApiKey &key : apiKeyList())
            if (key.type == type)
                listed.append(key.key);
        QStringList expected = table;
        listed.sort();
        expected.sort();
        return listed == expected;
    };
    return holds(Interfaces::google, keys.google) && holds(Interfaces::goingelectric, keys.goingElectric) &&
           holds(Interfaces::enbw, keys.enbw);
}

} // namespace velumo::Test
