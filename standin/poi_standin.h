#pragma once

#include "http_server.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

namespace velumo::standin {

/** An answer that a points-of-interest stand-in gives instead of its own, sent as literal bytes:
 *  tests serve the services' sample answers this way (a JSON writer would turn 50.0 into 50). */
struct RecordedAnswer {
    QByteArray method;        ///< empty: every method
    QString path;             ///< exact, or a prefix ending with "*"
    QByteArray queryContains; ///< a text the raw (still encoded) query must hold; empty: any query
    int status = 200;
    QByteArray contentType = "application/json"; ///< sent as it stands; empty: no Content-Type at all
    QByteArray body;
    int times = 0; ///< how many requests it answers; 0: every one until cleared
};

/** A recorded answer for every request to `path` (exact, or a prefix ending with "*"). */
[[nodiscard]] RecordedAnswer recordedAnswer(QString path, QByteArray body, int status = 200,
                                            QByteArray contentType = "application/json");

/** What the stand-ins of GoingElectric, EnBW, the speed-camera service and the Places search share: a
 *  loopback HTTP server of its own (request log, faults) and the recorded answers, which take
 *  precedence over the stand-in's own answers and also answer paths it does not know. */
class PoiStandin {
public:
    /** `acceptedKeys`: the keys the service takes; empty accepts any key, an empty one included. */
    PoiStandin(QString name, QStringList acceptedKeys);
    virtual ~PoiStandin();
    PoiStandin(const PoiStandin &) = delete;
    PoiStandin &operator=(const PoiStandin &) = delete;

    /** Throws std::runtime_error when it cannot listen. */
    void start(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    void stop();

    /** "http://127.0.0.1:<port>" */
    [[nodiscard]] QUrl url() const;
    /** The request log (every target as it came: the query still encoded) and the fault injection. */
    [[nodiscard]] HttpServer &server() { return m_server; }

    void serve(RecordedAnswer answer);
    void clearRecordedAnswers();

protected:
    /** Adds a route of the stand-in's own; its handler runs when no recorded answer fits. */
    void route(QByteArray method, QString path, HttpHandler handler);
    [[nodiscard]] bool accepts(const QByteArray &key) const;

private:
    [[nodiscard]] std::optional<HttpResponse> recordedAnswerFor(const HttpRequest &request);

    QStringList m_acceptedKeys;
    HttpServer m_server;
    QMutex m_mutex; ///< guards m_recorded (the server thread reads it)
    QList<RecordedAnswer> m_recorded;
};

} // namespace velumo::standin
