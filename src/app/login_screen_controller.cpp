/*
 * Logs a user in and takes them to the home screen, either from the stored session or from the
 * typed e-mail and password. Both paths set the signed-in user and then share one closing
 * sequence: remember the e-mail, load the data, settle a stored route, open the home screen. The
 * work runs in coroutines, so the screen can close or the controller can be destroyed while one is
 * suspended; an `Alive` guard and `isShown()` are tested before the view is used again. What the
 * form shows hangs on one state value, whose changes are announced by `stateChanged`.
 */
#include "app/login_screen_controller.h"

#include "auth/auth_client.h"
#include "auth/authentication_backend_supabase.h"
#include "auth/local_http_server.h"
#include "backend/database_backend_supabase.h"
#include "backend/triplogs.h"
#include "backend/user_operations.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "core/user_session.h"
#include "model/map_form.h"
#include "platform/async.h"
#include "platform/log.h"
#include "routing/energy_model.h"
#include "routing/route_utilities.h"
#include "routing/routing_calculations_backend_google.h"

#include <stdexcept>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

const QString kSessionLogPrefix = u"LoginScreen - _attemptAutoLogin: "_s;

// May return null; the callers test for it and then treat the setting as not stored.
Preferences *preferences()
{
    return globalData().preferences();
}

} // namespace

LoginScreenController::LoginScreenController(AccountView &view, QObject *parent)
    : QObject(parent), m_view(view), m_loadSteps(logInLoadSteps())
{
}

// The view has to be shown before this is called: `attemptAutoLogin` returns without ending the
// waiting state when it finds the view not shown, and the form would then not appear.
void LoginScreenController::start()
{
    m_email.setText(globalData().userLastLoggedIn);
    fireAndForget(attemptAutoLogin());
}

// The setters change one field in a copy and pass it here, so the comparison and the signal live
// in one place. An unchanged state emits nothing, which spares the screen a needless update.
void LoginScreenController::setState(LoginScreenState next)
{
    if (next == m_state)
        return;
    m_state = next;
    Q_EMIT stateChanged();
}

void LoginScreenController::setBusy(bool busy)
{
    LoginScreenState next = m_state;
    next.busy = busy;
    setState(next);
}

void LoginScreenController::togglePasswordHidden()
{
    LoginScreenState next = m_state;
    next.passwordHidden = !next.passwordHidden;
    setState(next);
}

void LoginScreenController::openRegistration()
{
    fireAndForget(ensureLocalRedirectServer());
    if (m_view.isShown())
        m_view.openRegistration();
}

void LoginScreenController::openPasswordChange()
{
    fireAndForget(ensureLocalRedirectServer());
    if (m_view.isShown())
        m_view.openPasswordChange();
}

QCoro::Task<> LoginScreenController::attemptAutoLogin()
{
    // Tells after a suspension whether this controller still exists. Members, `m_view` included,
    // must not be touched after a `co_await` until it has been tested.
    const Alive alive(this);
    std::exception_ptr failure;
    try {
        const auto restored = co_await authClient().restoreStoredSession();
        if (!restored.ok() && isTransient(restored.failure())) {
            // The service cannot be reached now: the stored session stays for the next attempt (the
            // client keeps it too); only a session that the service refuses is removed.
            appLogger()->warn("{}the authentication service cannot be reached; the session is kept: {}",
                              kSessionLogPrefix, restored.failure().detail);
        } else if (!restored.ok()) {
            throw std::runtime_error(restored.failure().detail.toStdString());
        }
        // After a transient failure this is empty, so the code skips the log-in without an
        // exception and goes on to show the form.
        const std::optional<AuthSession> session = restored.ok() ? restored.value() : std::optional<AuthSession>();
        if (session && !session->user.email.isEmpty()) {
            const UserData user = co_await userForLogIn(session->user);
            if (!alive)
                co_return;
            setSignedInUser(user);
            if (user.modelState != ModelState::empty) {
                // `logInSuccessfully` takes the e-mail to remember from this field, so the field
                // must hold the session's address before the call.
                m_email.setText(session->user.email);
                co_await logInSuccessfully();
                co_return; // the form is never shown
            }
        }
    } catch (...) {
        // C++ allows no `co_await` inside a catch block, so the exception is kept and the sign-out
        // happens after it.
        failure = std::current_exception();
    }
    if (failure) {
        // The refused session is gone from the client already; this also drops one that could not be
        // tried (the service unreachable) and a pending code verifier, as a failed restore should.
        appLogger()->error("{}{}", kSessionLogPrefix, errorText(failure));
        co_await authClient().signOut();
    }
    if (!alive || !m_view.isShown())
        co_return;
    // The state is copied only now, after the last suspension, so a change made in the meantime is
    // not overwritten.
    LoginScreenState next = m_state;
    next.autoLoginPending = false;
    setState(next);
}

QCoro::Task<> LoginScreenController::logIn()
{
    // Enter can be pressed again while a log-in is suspended, and the stored session may still be
    // on trial; either would put two log-ins side by side.
    if (!m_view.isShown() || m_state.busy || m_state.autoLoginPending)
        co_return;
    const Alive alive(this);
    // Set before the first `co_await`, because from there on the event loop can deliver another
    // click.
    setBusy(true);
    m_view.showOverlay();
    const UserData user = co_await authenticationBackend().logInWithEmailPassword(m_email.text(), m_password.text());
    if (!alive)
        co_return;
    setSignedInUser(user);
    if (user.modelState == ModelState::empty) {
        // Signed in at the service but without a user row: keep no session for it.
        if (authClient().currentSession())
            co_await authClient().signOut();
        if (!alive || !m_view.isShown())
            co_return;
        m_view.hideOverlay();
        setBusy(false);
        const LanguageTexts &texts = globalData().languageTexts;
        co_await m_view.showMessage(texts.loginErrorTitle, texts.loginErrorText);
        co_return;
    }
    // The client stored the new session when it signed in.
    co_await logInSuccessfully();
    if (!alive || !m_view.isShown())
        co_return;
    m_view.hideOverlay(); // only when the home screen could not be opened
    setBusy(false);
}

QCoro::Task<> LoginScreenController::logInSuccessfully()
{
    const Alive alive(this);
    // Written before the loads, so the address is remembered even if the screen closes while they
    // run.
    if (Preferences *store = preferences())
        store->setString(u"userLastLoggedIn"_s, m_email.text().trimmed());
    if (!m_view.isShown())
        co_return;

    // Built before the co_await: g++ 12 destroys a capturing lambda inside a co_await expression twice.
    std::function<bool()> stillHere = [alive] { return bool(alive); };
    const QString context = u"LoginScreen - _logInSuccessfully"_s;
    const bool finished = co_await runLoadSteps(m_loadSteps, context, std::move(stillHere));
    if (!finished || !alive)
        co_return;

    // Missing preferences and a missing entry both give an empty text, which means there is no
    // route to offer.
    const QString routeText = preferences() ? preferences()->getString(u"routeData"_s).value_or(QString()) : QString();
    if (!routeText.isEmpty()) {
        if (!m_view.isShown())
            co_return;
        const LanguageTexts &texts = globalData().languageTexts;
        const bool resume = co_await m_view.askYesNo(texts.savedRouteTitle, texts.savedRouteQuestion,
                                                     texts.savedRouteYes, texts.savedRouteNo);
        if (!alive)
            co_return;
        if (resume) {
            co_await resumeStoredRoute(routeText);
            if (!alive || !m_view.isShown())
                co_return;
        } else {
            // The emptied entry fails the `isEmpty` test at the next log-in, so a declined route
            // is not offered again.
            if (Preferences *store = preferences())
                store->setString(u"routeData"_s, QString());
            fireAndForget(deleteTempTriplogs());
        }
    }
    if (m_view.isShown())
        m_view.openHomeScreen();
}

// Takes the text by value: the coroutine keeps its own copy across suspensions, whatever happens
// to the caller's string. Restores the trip log and the route first, then recalculates the route
// under the overlay.
QCoro::Task<> LoginScreenController::resumeStoredRoute(QString routeText)
{
    const Alive alive(this);
    GlobalLists &lists = globalLists();
    std::exception_ptr failure;
    try {
        const QList<Triplog> temporary = co_await databaseBackend().tripLogLoad(true);
        if (temporary.isEmpty())
            throw std::runtime_error("no temporary trip log is stored");
        auto triplog = std::make_shared<Triplog>(temporary.first());
        triplog->triplogState = TriplogState::active;
        // Set before the route is parsed, so a parse error can leave a restored trip log without
        // its route; the failure branch below therefore replaces both.
        lists.currentTriplog = triplog;
        const Json map = parseJsonText(routeText.toUtf8(), "RouteData");
        if (!map.is_object())
            throw std::runtime_error("the stored route is not a JSON object");
        routeSetAsCurrent(RouteData::fromMap(map));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        lists.currentRoute = std::make_shared<RouteData>(RouteData::init());
        lists.currentTriplog = std::make_shared<Triplog>(Triplog::init());
        appLogger()->error("LoginScreen - _logInSuccessfully: {}", errorText(failure));
    }
    if (!alive || !m_view.isShown())
        co_return;

    m_view.showOverlay();
    RoutingCalculationsBackendGoogle &routing = routingCalculationsBackendGoogle();
    // The order matters: the overview calculation may replace the current route, the elevation
    // profile is fetched for the route that results, and the consumption calculation comes last.
    // One parameter selects both the fetch and the matching calculation.
    co_await routing.routingOverviewScreenCalculation(lists.currentRoute, *lists.currentRouteConfiguration);
    if (lists.globalParameters.calculationWithElevation)
        co_await routing.getElevationProfilForRoute(lists.currentRoute);
    // The current route may have been replaced by the calculation: read it again.
    const std::shared_ptr<RouteData> route = lists.currentRoute;
    try {
        if (lists.globalParameters.calculationWithElevation)
            consumptionCalculationWithElevation(*lists.currentCar, *route);
        else
            consumptionCalculation(*lists.currentCar, *route);
    } catch (const std::exception &e) {
        // A user without a car, or a car without constants for its configuration: the route opens
        // without energies rather than leaving the log-in under the overlay for good.
        appLogger()->error("LoginScreen - _logInSuccessfully: {}", e.what());
    }
    // Reached after a failed consumption calculation too, so the route still counts as filled and
    // gets its markers and icons.
    route->modelState = ModelState::filled;
    routeSetMarkers(*route);
    routeSetIcons(*route);
    // The steps since the overlay was shown work on the global lists and the routing backend, not
    // on this object, so the test can wait until the view is needed again.
    if (!alive || !m_view.isShown())
        co_return;
    m_view.hideOverlay();
}

} // namespace velumo
