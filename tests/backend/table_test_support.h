#pragma once

// Shared by the tests of the table operations: the single backend pointed at the stand-in, signed in
// as a test account, and readable forms of the stand-in's request log.

#include "backend/database_backend_supabase.h"
#include "core/global_data.h"
#include "core/global_lists.h"
#include "support/await.h"
#include "support/backend_fixture.h"
#include "signed_in_backend.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>

namespace velumo::Test {

/** One REST request as the stand-in received it: "GET userData?select=*&id=eq.<id>" (values decoded)
 *  and its JSON body (null when it had none). */
struct SeenRequest {
    QString line;
    nlohmann::ordered_json body;
};

/** The single backend pointed at the stand-in (`SignedInBackend`), with rows written behind the
 *  interface's back and the request log as readable lines. */
class TableSession {
public:
    TableSession() : fixture(m_backend.fixture()) {}

    /** Requests go with this account's token and `GlobalData::currentUser` gets its id. */
    void signInAs(const UserSession &user) { m_backend.signIn(user); }
    /** Requests go with the public key alone. */
    void signOut() { m_backend.signIn(UserSession{}); }
    /** While on, every backend request finds its connection refused (the service is down). */
    void refuseConnections(bool refuse) { m_backend.refuseConnections(refuse); }

    /** The ways the backend fails in an outage, for the rows of a test table. */
    enum class Outage { status, dropped, refused };
    /** From now on every `method` request to the REST table `table` fails as `outage` says: the
     *  stand-in answers 503, or closes the connection without an answer, or nothing listens. */
    void startOutage(Outage outage, const QByteArray &method, const QString &table)
    {
        const QString path = QStringLiteral("/rest/v1/") + table;
        standin::Fault fault;
        switch (outage) {
        case Outage::status:
            fault = standin::Fault::withStatus(method, path, 503, R"({"message":"Service Unavailable"})");
            break;
        case Outage::dropped:
            fault = standin::Fault::dropped(method, path);
            break;
        case Outage::refused:
            refuseConnections(true);
            return;
        }
        fault.times = 0;
        fixture.backend().server().addFault(std::move(fault));
    }
    /** The backend is back. */
    void endOutage()
    {
        fixture.backend().server().clearFaults();
        refuseConnections(false);
    }

    /** Inserts a row as the database superuser: the keys of `row` name the columns, the others take
     *  their defaults. */
    void insertRow(const QString &table, const nlohmann::json &row)
    {
        QStringList columns;
        for (const auto &item : row.items())
            columns.append(u'"' + QString::fromStdString(item.key()) + u'"');
        const QString list = columns.join(u", ");
        fixture.sqlExec(QStringLiteral("INSERT INTO public.\"%1\" (%2) SELECT %2 FROM "
                                       "json_populate_record(NULL::public.\"%1\", $1::json)")
                            .arg(table, list),
                        {QString::fromStdString(row.dump())});
    }

    /** The REST requests since the last `clearRequests`, oldest first. */
    [[nodiscard]] QList<SeenRequest> requests() const
    {
        QList<SeenRequest> seen;
        for (const auto &request : fixture.requestLog()) {
            if (!request.path.startsWith(u"/rest/v1/"))
                continue;
            QStringList items;
            for (const auto &[key, value] : standin::parseQuery(request.query))
                items.append(key + u'=' + value);
            QString line = QString::fromLatin1(request.method) + u' ' + request.path.mid(9);
            if (!items.isEmpty())
                line += u'?' + items.join(u'&');
            nlohmann::ordered_json body;
            if (!request.body.isEmpty())
                body = nlohmann::ordered_json::parse(request.body.constData(),
                                                     request.body.constData() + request.body.size(), nullptr, false);
            seen.append({line, body});
        }
        return seen;
    }
    [[nodiscard]] QStringList requestLines() const
    {
        QStringList lines;
        for (const SeenRequest &request : requests())
            lines.append(request.line);
        return lines;
    }
    void clearRequests() { fixture.clearRequestLog(); }
    /** How many REST requests were answered since the last `clearRequests`: work started without
     *  anyone waiting for it (the active-car switches, a notification) has ended once the count is
     *  reached, so tests wait for it with QTRY_COMPARE. */
    [[nodiscard]] int answeredRequests() const
    {
        int answered = 0;
        for (const auto &request : fixture.requestLog())
            answered += request.path.startsWith(u"/rest/v1/") && request.status != 0 ? 1 : 0;
        return answered;
    }

    /** How many of the REST requests since the last `clearRequests` whose line starts with `line`
     *  ("POST personalRoutesPoints") were answered: for work nobody awaits that ends with a known
     *  request. */
    [[nodiscard]] int answeredRequests(const QString &line) const
    {
        int answered = 0;
        for (const auto &request : fixture.requestLog()) {
            const QString seen = QString::fromLatin1(request.method) + u' ' + request.path.mid(9);
            answered += request.path.startsWith(u"/rest/v1/") && request.status != 0 && seen.startsWith(line) ? 1 : 0;
        }
        return answered;
    }

    /** A fresh account with its user row: `userName`, the shown `name`, and the ids it trusts. */
    UserSession newAccount(const QString &userName, const QString &name, const QStringList &trusted = {})
    {
        const UserSession user = fixture.newUser(userName);
        insertRow(QStringLiteral("userData"), {{"id", user.userId.toStdString()},
                                               {"name", name.toStdString()},
                                               {"userName", userName.toStdString()},
                                               {"denyAllSocialContacts", false},
                                               {"trustedUsers", trusted.join(u';').toStdString()}});
        return user;
    }
    /** Signs in as `user`, whose signed-in record gets `name` (what notifications are signed with). */
    void signInAs(const UserSession &user, const QString &name)
    {
        signInAs(user);
        globalData().currentUser->name = name;
    }

private:
    SignedInBackend m_backend; // first: `fixture` refers into it

public:
    BackendFixture &fixture;
};

/** The keys of a JSON object in their order. */
inline QStringList keysOf(const nlohmann::ordered_json &object)
{
    QStringList keys;
    for (const auto &item : object.items())
        keys.append(QString::fromStdString(item.key()));
    return keys;
}

} // namespace velumo::Test

Q_DECLARE_METATYPE(velumo::Test::TableSession::Outage)
