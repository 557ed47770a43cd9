#pragma once

#include "auth/observable.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace velumo {

// The state of the redirect handling. Each value lives for the whole run and is touched on the UI
// thread only.

/** Becomes true when a "/callback" redirect (a followed sign-up confirmation link) arrives. A new
 *  sign-up sets it back to false before it listens (CallbackHandler::signUpHandler). */
[[nodiscard]] Observable<bool> &signUpCallbackReceived();
/** True after a password-reset code was exchanged for a session, false after a failed exchange and
 *  whenever a new reset is requested. */
[[nodiscard]] Observable<bool> &passwordResetCompleted();
/** The code of the last redirect: everything after the first "=" of its URL. */
[[nodiscard]] Observable<QString> &redirectCode();

/** Which of the two paths brought the last code. */
enum class RedirectKind { none, signUp, passwordReset };
[[nodiscard]] RedirectKind lastRedirectKind();

/** The server was started and not stopped since. */
[[nodiscard]] bool localRedirectServerRunning();

/** The small HTTP server that the confirmation and password-reset links of the authentication
 *  service lead back to: "http://localhost:<port>/callback" and "http://localhost:<port>/reset-callback".
 *  It listens on the loopback addresses only (127.0.0.1, and ::1 where the machine has it), answers
 *  every request, whatever its method and path, with status 200 and one constant line of text, and
 *  reflects nothing of the request in its answer. What a redirect means is decided by
 *  redirectRequestHandler, which turns it into changes of the values above.
 *
 *  Static operations only; the one server lives from a start to the next start. */
class LocalHttpServer {
public:
    LocalHttpServer() = delete;

    static constexpr quint16 kDefaultPort = 3000;

    /** The port the next start binds; 0 picks a free one (tests). Default 3000. */
    static void setPort(quint16 port);
    /** The bound port while a server runs, else the port the next start binds. */
    [[nodiscard]] static quint16 port();
    /** "http://localhost:<port>/callback", the redirect of the sign-up confirmation. */
    [[nodiscard]] static QString callbackUrl();
    /** "http://localhost:<port>/reset-callback", the redirect of the password reset. */
    [[nodiscard]] static QString resetCallbackUrl();

    /** Binds the server and sets `localRedirectServerRunning`. Never fails outwards: a failed bind
     *  (the port is taken, for instance by a server of this run) is logged at info level and leaves
     *  the flag and the former server as they were. */
    static QCoro::Task<> startLocalRedirectServer();
    /** Why the last start failed (the port taken, for instance); empty after a successful start. */
    [[nodiscard]] static QString startError();
    /** Stops listening (open connections finish on their own) and clears the flag. */
    static QCoro::Task<> stopLocalRedirectServer();

    /** Handles one request for the full URL as the browser asked for it, and gives the text to answer
     *  with: for ".../callback?…" sets `signUpCallbackReceived` and then `redirectCode`; for
     *  ".../reset-callback?…" sets `redirectCode`; anything else changes nothing. The code is the
     *  URL's text after its first "=" (so "code=A&x=B" gives "A&x=B"). A URL without "?" is logged as
     *  an error. The answer is always "You can now switch back to the app." in the current language. */
    static QString redirectRequestHandler(const QString &url);

    /** Loads the server from the module `name` from now on (libvelumo_<name>_module.so; tests name a
     *  missing one). By default "http_server", loaded by the first start. */
    static void setModuleName(const QString &name);

    /** Drops the server at the end of the run, while the application object still exists. */
    static void shutdown();
    /** Stops and drops the server and sets every value back to its start (tests). */
    static void resetForTests();
};

/** Starts the server unless it runs already. */
QCoro::Task<> ensureLocalRedirectServer();

} // namespace velumo
