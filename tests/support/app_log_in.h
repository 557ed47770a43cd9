#pragma once

#include "standin/poi_standins.h"
#include "support/backend_fixture.h"

#include <QString>

namespace velumo::Test {

/** The log-in as the application does it, against the backend stand-in: the application's single
 *  backend client and authentication client, a fresh account signed in by password through the
 *  authentication client (every backend request then carries the access token of the session that
 *  client holds), and the API keys read by `reloadApiKeys` from the backend's key table into
 *  `apiKeyList()`, as the log-in loads them. Keys and token are then heap strings that the application
 *  may free, as in a run; keys written as string literals never are, which hid a fault that freed the
 *  Google key. The backend and authentication client are the test program's until this goes. */
class AppLogIn {
public:
    explicit AppLogIn(const QString &userName = QStringLiteral("user"));
    ~AppLogIn();
    AppLogIn(const AppLogIn &) = delete;
    AppLogIn &operator=(const AppLogIn &) = delete;

    /** Signs the account in (again) and reloads the keys; the global data's current user becomes the
     *  account. Throws std::runtime_error when the sign-in fails or no key came. */
    void logIn();

    [[nodiscard]] BackendFixture &fixture() { return m_fixture; }
    [[nodiscard]] const UserSession &user() const { return m_user; }

    /** The keys of the backend's key table, which the points-of-interest stand-ins take. */
    [[nodiscard]] standin::PoiStandins::Keys tableKeys();
    /** True when `apiKeyList()` still holds the Google, GoingElectric and EnBW keys of the table. */
    [[nodiscard]] bool keysIntact();

private:
    BackendFixture &m_fixture;
    UserSession m_user;
};

} // namespace velumo::Test
