/*
 * Creates, starts and stops a PostgreSQL server as a child process that is reached through a unix
 * socket in its data directory. start() prepares the folder, runs initdb if there is no cluster
 * yet, and pings the socket; only when nobody answers does it launch a server and poll until the
 * ping succeeds. m_running says that the cluster is usable, while m_server is set only if this
 * object launched the server, and stop() relies on that difference. Every child goes through
 * prepareChild(), which sets its user and ties its life to the thread that started it.
 */
#include "pg_cluster.h"

#include "pg_connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <libpq-fe.h>

#include <chrono>
#include <csignal>
#include <stdexcept>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velumo::standin {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kMaxSocketPath = 107; // sun_path holds 108 bytes with the final NUL

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

/** The user the cluster runs as: `postgres` when this process is root, else this process's own user. */
struct ServerUser {
    // The two ids count only when this is true; their zeros would otherwise name root.
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

ServerUser serverUser()
{
    ServerUser user;
    if (geteuid() != 0)
        return user;
    const passwd *entry = getpwnam("postgres");
    if (!entry)
        fail(u"running as root needs the system user 'postgres' to run PostgreSQL (it comes with the postgresql package)"_s);
    user.switchUser = true;
    user.uid = entry->pw_uid;
    user.gid = entry->pw_gid;
    return user;
}

/** Makes the child drop to the server user and end when the thread that started it ends. */
void prepareChild(QProcess &process, const ServerUser &user)
{
    // Read before the fork, so that the child can compare it with its own parent later.
    const pid_t parent = getpid();
    process.setChildProcessModifier([user, parent] {
        if (user.switchUser) {
            // The order matters: once setuid() has given up root, the process may no longer change
            // its groups. setgroups() also drops the supplementary groups inherited from root.
            if (setgroups(1, &user.gid) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)
                _exit(126);
        }
        // Set after the user switch: changing credentials clears the parent-death signal.
        prctl(PR_SET_PDEATHSIG, SIGINT);
        // The signal is sent only for a parent that ends after the prctl() call. If it ended
        // between the fork and that call, the child already has another parent and leaves here.
        if (getppid() != parent)
            _exit(125);
    });
}

void giveToServerUser(const QString &path, const ServerUser &user)
{
    if (!user.switchUser)
        return;
    const QByteArray native = QFile::encodeName(path);
    if (chown(native.constData(), user.uid, user.gid) != 0)
        fail(u"cannot hand %1 to the postgres user"_s.arg(path));
}

/** The server user must be able to pass through the folder to reach its cluster: the folder gets
 *  the right to pass (not to list), and the folders above it must already give it. */
void letServerUserThrough(const QString &folder, const ServerUser &user)
{
    if (!user.switchUser)
        return;
    const QByteArray native = QFile::encodeName(folder);
    struct stat info {};
    // Only the pass bit for others is added and the rest of the mode is kept: 0700 becomes 0701.
    if (stat(native.constData(), &info) == 0 && (info.st_mode & S_IXOTH) == 0)
        chmod(native.constData(), info.st_mode | S_IXOTH);
    // Whether the folder can be reached depends on each folder above it too, so a child running as
    // the server user tries it.
    QProcess probe;
    prepareChild(probe, user);
    probe.setWorkingDirectory(u"/"_s);
    probe.start(u"/usr/bin/test"_s, {u"-x"_s, folder});
    // Only a clear "no" stops the start. If the probe cannot run or takes over ten seconds, the
    // start goes on.
    if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() != 0)
        fail(u"the postgres user cannot reach %1; let it pass through the folders above it (chmod o+x) or "
             u"choose a folder elsewhere"_s.arg(folder));
}

QString tail(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Keeps error messages short: at most the last 4000 bytes are read. The cut may split a UTF-8
    // character, which then shows as a replacement character.
    if (file.size() > 4000)
        file.seek(file.size() - 4000);
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace

PgCluster::PgCluster(Options options) : m_options(std::move(options))
{
    // The children run with this folder as their working directory, so a relative path handed to
    // them would be resolved a second time, "data" as "data/data". libpq also takes a host as a
    // socket directory only if it starts with a slash.
    m_options.folder = QDir(m_options.folder).absolutePath();
}

PgCluster::~PgCluster()
{
    stop();
}

QString PgCluster::binDirectory()
{
    // A configured folder is returned as it is, without looking for the programs in it.
    const QString configured = qEnvironmentVariable("VELUMO_PG_BINDIR");
    if (!configured.isEmpty())
        return configured;
    QDir root(u"/usr/lib/postgresql"_s);
    // Versions are compared as numbers, so 16 beats 9, which text order would reverse. Names that
    // are not whole numbers, such as "9.6", are skipped, as are versions without initdb.
    int best = -1;
    for (const QString &entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int version = entry.toInt(&ok);
        if (ok && version > best && QFileInfo::exists(root.filePath(entry + u"/bin/initdb"_s)))
            best = version;
    }
    if (best < 0)
        fail(u"no PostgreSQL server found under /usr/lib/postgresql (install postgresql, or set VELUMO_PG_BINDIR)"_s);
    return root.filePath(QString::number(best) + u"/bin"_s);
}

QString PgCluster::dataDirectory() const
{
    return m_options.folder + u"/pgdata"_s;
}

QString PgCluster::socketDirectory() const
{
    return dataDirectory();
}

bool PgCluster::isRunning() const
{
    return m_running;
}

bool PgCluster::accepting() const
{
    // A ping needs no successful login. A server that is still starting up or shutting down
    // rejects connections and so counts as not accepting.
    const QByteArray host = QFile::encodeName(socketDirectory());
    const char *keys[] = {"host", "user", "dbname", nullptr};
    const char *values[] = {host.constData(), "postgres", "postgres", nullptr};
    return PQpingParams(keys, values, 0) == PQPING_OK;
}

void PgCluster::initialize()
{
    const ServerUser user = serverUser();
    // initdb works in a folder beside the final one, which gets its real name only after success.
    // An interrupted run therefore leaves no half-made pgdata that start() would take for a
    // cluster; its remains are removed here.
    const QString staging = m_options.folder + u"/pgdata.new"_s;
    QDir(staging).removeRecursively();
    const QString initdb = binDirectory() + u"/initdb"_s;

    // C.UTF-8 gives Unicode-aware lower() with code-point order; plain C is the fallback.
    QString output;
    for (const QString &locale : {u"C.UTF-8"_s, u"C"_s}) {
        // initdb refuses a folder with content, so the second locale must not find what the first
        // attempt left.
        QDir(staging).removeRecursively();
        if (!QDir().mkpath(staging))
            fail(u"cannot create %1"_s.arg(staging));
        QFile::setPermissions(staging, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Must come before initdb, which runs as the server user and needs to own its data
        // directory.
        giveToServerUser(staging, user);

        QProcess process;
        prepareChild(process, user);
        process.setWorkingDirectory(m_options.folder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        // With "trust" the server asks for no password, so who may connect rests on the
        // permissions of the socket and its directory.
        QStringList arguments = {u"-D"_s,        staging,       u"-U"_s, u"postgres"_s, u"--auth=trust"_s,
                                 u"--encoding=UTF8"_s, u"--locale="_s + locale};
        if (!m_options.durable)
            arguments << u"--no-sync"_s;
        process.start(initdb, arguments);
        if (!process.waitForStarted(30000))
            fail(u"cannot run %1: %2"_s.arg(initdb, process.errorString()));
        process.waitForFinished(180000);
        // Overwritten by each attempt, so a final failure reports what initdb said for the last
        // locale.
        output = QString::fromUtf8(process.readAll()).trimmed();
        if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
            if (!QDir().rename(staging, dataDirectory()))
                fail(u"cannot move the new cluster to %1"_s.arg(dataDirectory()));
            return;
        }
    }
    QDir(staging).removeRecursively();
    fail(u"initdb failed in %1: %2"_s.arg(m_options.folder, output));
}

void PgCluster::start()
{
    if (m_running)
        return;
    if (!QDir().mkpath(m_options.folder))
        fail(u"cannot create the folder %1"_s.arg(m_options.folder));
    // The limit counts encoded bytes, not characters. The socket name adds 14 bytes and "/pgdata"
    // 7, so the folder path may take up to 86 bytes.
    if (QFile::encodeName(socketDirectory()).size() + qsizetype(sizeof("/.s.PGSQL.5432")) - 1 > kMaxSocketPath)
        fail(u"the folder path %1 is too long for PostgreSQL's unix socket; choose a shorter one"_s.arg(m_options.folder));
    const ServerUser user = serverUser();
    letServerUserThrough(m_options.folder, user);

    if (!QFileInfo::exists(dataDirectory() + u"/PG_VERSION"_s))
        initialize();
    // Asked before launching, because a second server cannot run on the same data directory.
    // m_server stays empty in this case, which tells stop() to leave the server alone.
    if (accepting()) {
        m_running = true; // another process serves this cluster; it stays theirs to stop
        return;
    }

    // Held locally until the server accepts connections. If a step below throws, the QProcess
    // destructor kills the child and the object stays not running.
    auto server = std::make_unique<QProcess>();
    prepareChild(*server, user);
    const QString logFile = m_options.folder + u"/postgres.log"_s;
    server->setWorkingDirectory(m_options.folder);
    server->setStandardOutputFile(logFile, QIODevice::Append);
    server->setStandardErrorFile(logFile, QIODevice::Append);
    server->setStandardInputFile(QProcess::nullDevice());
    QStringList arguments = {u"-D"_s,
                             dataDirectory(),
                             u"-k"_s,
                             socketDirectory(),
                             u"-c"_s,
                             u"listen_addresses="_s,
                             u"-c"_s,
                             u"unix_socket_permissions=0700"_s,
                             u"-c"_s,
                             u"timezone=UTC"_s,
                             u"-c"_s,
                             u"log_timezone=UTC"_s,
                             u"-c"_s,
                             u"max_connections=20"_s,
                             u"-c"_s,
                             u"shared_buffers=16MB"_s,
                             u"-c"_s,
                             u"log_min_messages=warning"_s};
    // Without these the server does not wait for the disk, and a crash of the machine can ruin the
    // cluster, so they are for data that may be lost.
    if (!m_options.durable)
        arguments << u"-c"_s << u"fsync=off"_s << u"-c"_s << u"synchronous_commit=off"_s << u"-c"_s
                  << u"full_page_writes=off"_s;
    server->start(binDirectory() + u"/postgres"_s, arguments);
    if (!server->waitForStarted(30000))
        fail(u"cannot start PostgreSQL: %1"_s.arg(server->errorString()));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!accepting()) {
        // No event loop runs here, so state() alone would not notice that the child has ended;
        // waitForFinished(0) makes QProcess look without waiting.
        if (server->state() == QProcess::NotRunning || server->waitForFinished(0))
            fail(u"PostgreSQL stopped while starting: %1"_s.arg(tail(logFile)));
        if (std::chrono::steady_clock::now() > deadline) {
            server->kill();
            server->waitForFinished(5000);
            fail(u"PostgreSQL did not accept connections in time: %1"_s.arg(tail(logFile)));
        }
        QThread::msleep(20);
    }
    m_server = std::move(server);
    m_running = true;
}

void PgCluster::stop()
{
    if (!m_running)
        return;
    // Cleared first, so that a further call, such as the destructor's, returns at once.
    m_running = false;
    if (!m_server)
        return;
    // QProcess::terminate() would send SIGTERM, on which PostgreSQL waits for its clients to
    // leave, so the signals are sent by pid. Each step is harsher: after 60 seconds SIGQUIT ends
    // the server without a checkpoint, which means recovery at the next start, and 10 seconds
    // later it is killed.
    const qint64 pid = m_server->processId();
    if (pid > 0 && m_server->state() != QProcess::NotRunning) {
        ::kill(pid_t(pid), SIGINT); // fast shutdown: ends sessions, writes a checkpoint
        if (!m_server->waitForFinished(60000)) {
            ::kill(pid_t(pid), SIGQUIT);
            if (!m_server->waitForFinished(10000)) {
                m_server->kill();
                m_server->waitForFinished(5000);
            }
        }
    }
    m_server.reset();
}

std::unique_ptr<PgConnection> PgCluster::connect() const
{
    // The caller owns the connection. The constructor throws PgError if no server answers, and
    // each open connection takes one of the 20 that start() allows.
    return std::make_unique<PgConnection>(socketDirectory(), u"postgres"_s, u"postgres"_s);
}

} // namespace velumo::standin
