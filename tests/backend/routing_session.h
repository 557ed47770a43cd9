#pragma once

#include "backend/api_keys.h"
#include "core/global_data.h"
#include "l10n/language_texts.h"
#include "model/geo_position.h"
#include "platform/preferences.h"
#include "routing/routing_calculations_backend_google.h"
#include "standin/google_standin.h"

#include "backend/signed_in_backend.h"
#include "support/await.h"

#include <QString>

#include <memory>

namespace velumo::Test {

/** A fresh account of the backend stand-in, signed in through the single backend, and the Google
 *  stand-in, which takes only the key the backend's key table hands out: what the tests of the map
 *  page and the navigation screen stand on. Made once per test program (initTestCase). */
class RoutingSession {
public:
    explicit RoutingSession(const QString &userName)
        : user(backend.fixture().newUser(userName)), google(backend.fixture().startGoogleStandin())
    {
        resetRoutingCalculationsBackendGoogleForTests();
    }
    ~RoutingSession()
    {
        resetRoutingCalculationsBackendGoogleForTests();
        apiKeyList().clear();
    }
    RoutingSession(const RoutingSession &) = delete;
    RoutingSession &operator=(const RoutingSession &) = delete;

    /** Global data as after this account's log-in (each test's init): fresh records, preferences in
     *  memory, English texts, the position `at`, the API keys read from the backend. */
    void resetGlobals(GeoPosition at)
    {
        resetGlobalData();
        globalData().setPreferences(std::make_unique<MemoryPreferences>());
        setLanguageTexts(globalData().languageTexts, AppLanguages::en, nullptr);
        backend.signIn(user);
        globalData().currentPosition = at;
        (void)Test::await(reloadApiKeys());
    }

    [[nodiscard]] BackendFixture &fixture() { return backend.fixture(); }

    SignedInBackend backend;
    UserSession user;
    std::unique_ptr<standin::GoogleStandin> google;
};

} // namespace velumo::Test
