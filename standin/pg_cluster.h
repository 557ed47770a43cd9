#pragma once

#include <QString>

#include <memory>

class QProcess;

namespace velumo::standin {

class PgConnection;

/** A private PostgreSQL cluster in a folder of its own.
 *
 *  The cluster lives in `<folder>/pgdata` and listens only on a unix socket inside that folder (no TCP
 *  port), so clusters of parallel tests never meet. When the process runs as root, initdb and the
 *  server run as the `postgres` user, which owns `pgdata`. The server is a child of this process and
 *  is told to shut down when the thread that started it ends, so a crashed test leaves no server
 *  behind. A cluster that another process already serves is reused and left running. */
class PgCluster {
public:
    struct Options {
        QString folder;
        /** false for throw-away clusters: no fsync, faster start and writes. */
        bool durable = true;
    };

    explicit PgCluster(Options options);
    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    /** Creates the cluster when the folder has none, then starts the server unless one already serves
     *  it, and waits until it accepts connections. Throws std::runtime_error with the reason. */
    void start();
    /** Stops the server if this object started it. */
    void stop();

    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] QString socketDirectory() const;
    [[nodiscard]] QString dataDirectory() const;
    /** A new connection as the superuser `postgres` to the database `postgres`. */
    [[nodiscard]] std::unique_ptr<PgConnection> connect() const;

    /** The folder of initdb and postgres: $VELUMO_PG_BINDIR, else the newest /usr/lib/postgresql/N/bin. */
    [[nodiscard]] static QString binDirectory();

private:
    void initialize();
    [[nodiscard]] bool accepting() const;

    Options m_options;
    std::unique_ptr<QProcess> m_server;
    bool m_running = false;
};

} // namespace velumo::standin
