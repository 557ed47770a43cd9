#include "support/backend_fixture.h"
#include "support/test_data.h"

#include "standin/backend_standin.h"
#include "standin/pg_connection.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace velumo::standin {

/** The backend stand-in under more than one client at a time. */
class BackendLoadTest : public QObject {
    Q_OBJECT
private:
    Test::BackendFixture *m_fixture = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        Test::initTestEnvironment();
        m_fixture = &Test::BackendFixture::instance();
        // A function that waits for a lock the test holds: a request that takes as long as the test wants.
        m_fixture->sqlExec(u"CREATE FUNCTION public.\"standinTestWaitForLock\"() RETURNS integer LANGUAGE plpgsql "
                           u"AS 'BEGIN PERFORM pg_advisory_xact_lock(4242); RETURN 1; END'"_s);
        m_fixture->backend().reloadSchema();
    }

    void aLongRequestHoldsUpNoOtherClient()
    {
        const Test::UserSession user = m_fixture->newUser(u"load"_s);
        const std::unique_ptr<PgConnection> holder = m_fixture->backend().connectAsSuperuser();
        // A session-level lock, so it outlives this statement and ends with the unlock on the same
        // connection.
        holder->exec(u"SELECT pg_advisory_lock(4242)"_s);

        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(m_fixture->url().toString() + u"/rest/v1/rpc/standinTestWaitForLock"_s));
        request.setRawHeader("apikey", m_fixture->anonKey().toLatin1());
        request.setRawHeader("Authorization", "Bearer " + user.accessToken.toLatin1());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        std::unique_ptr<QNetworkReply> waiting(network.post(request, QByteArray("{}")));
        // Without this wait the reads could finish before the call reached the database and would
        // prove nothing. The polling also runs the event loop, which the asynchronous post needs
        // to get sent.
        QTRY_VERIFY_WITH_TIMEOUT(
            holder->exec(u"SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND NOT granted"_s).rowCount() == 1,
            10000);

        // Other clients are served while that request waits, reads and writes alike.
        for (int i = 0; i < 6; ++i) {
            const Test::HttpReply read = m_fixture->get(u"/rest/v1/userData?select=id"_s, user.accessToken);
            QCOMPARE(read.status, 200);
        }
        const Test::HttpReply written = m_fixture->post(
            u"/rest/v1/placeData"_s, {{"id", "load-place"}, {"userId", user.userId.toStdString()}, {"name", "Load"}},
            user.accessToken);
        QCOMPARE(written.status, 201);
        // Still unfinished here, so the reads and the write were answered during the wait and not
        // after it.
        QVERIFY(!waiting->isFinished());

        holder->exec(u"SELECT pg_advisory_unlock(4242)"_s);
        QTRY_VERIFY_WITH_TIMEOUT(waiting->isFinished(), 10000);
        QCOMPARE(waiting->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(waiting->readAll(), QByteArray("1"));
    }
};

} // namespace velumo::standin

QTEST_GUILESS_MAIN(velumo::standin::BackendLoadTest)
#include "backend_load_test.moc"
