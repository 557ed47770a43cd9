#pragma once

// What the application and the http_server module (libvelumo_http_server_module.so) share. Header-only
// and without Q_OBJECT, so that neither side needs the other's code.

#include <QString>

#include <functional>

namespace velumo {

/** A loopback HTTP server that answers every request, whatever its method and path, with status 200
 *  and the text its handler gives for the request's full URL (as the browser asked for it, percent
 *  escapes kept). Closing it leaves connections already accepted to finish on their own. */
class RedirectHttpServer {
public:
    virtual ~RedirectHttpServer() = default;
    /** Listens on 127.0.0.1 at `port` (0: a free one), then on ::1 at the same port where the machine
     *  has it. False with the reason in `error` when 127.0.0.1 cannot be bound; a missing ::1 only
     *  fills `ipv6Error`. */
    virtual bool listen(quint16 port, QString &error, QString &ipv6Error) = 0;
    /** The bound port; 0 before a successful listen. */
    [[nodiscard]] virtual quint16 port() const = 0;
    /** Stops listening. */
    virtual void close() = 0;
};

using RedirectRequestHandler = std::function<QString(const QString &url)>;
using CreateRedirectHttpServer = RedirectHttpServer *(*)(RedirectRequestHandler handler);

inline constexpr char kHttpServerModule[] = "http_server";
inline constexpr char kCreateRedirectHttpServer[] = "velumoCreateRedirectHttpServer";

} // namespace velumo
