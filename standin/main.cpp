// velumo-standin: the local stand-ins of the hosted services, for trying Velumo without the internet.
//
//   velumo-standin --data DIR [--port N] [--settings-file FILE] [--max-rows N]
//
// Starts (or reuses) the private PostgreSQL cluster in DIR, applies the migrations and the seed once,
// starts the stand-in of the Google Routes, Elevation and Roads APIs (taking the Google keys of the
// seed's API-key table), the tile stand-in and the stand-ins of GoingElectric, EnBW, the speed cameras and
// the Places search (made-up demo data of southern Germany, the seed's keys), prints one NAME=VALUE line per setting the application needs
// and the key of the mailbox (VELUMO_STANDIN_MAILBOX_KEY) and, with --settings-file, writes the same lines to FILE once
// everything is ready. Serves until SIGINT or SIGTERM, then stops its cluster.
// The servers listen on the ports of the folder's last run where they are free (DIR/ports.ini), so
// that mail links of an earlier run keep working and the application's tile cache stays valid.

#include "backend_standin.h"
#include "google_standin.h"
#include "pg_connection.h"
#include "poi_standins.h"
#include "tile_standin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QSettings>
#include <QSocketNotifier>
#include <QTcpServer>

#include <csignal>
#include <cstdio>
#include <exception>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

int signalPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void printError(const QString &message)
{
    std::fprintf(stderr, "velumo-standin: %s\n", message.toLocal8Bit().constData());
}

/** The port a server of the folder had in its last run when it is free now, else 0 (any free one). */
quint16 rememberedPort(const QSettings &ports, const QString &key)
{
    const uint port = ports.value(key).toUInt();
    if (port == 0 || port > 65535)
        return 0;
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QHostAddress::LocalHost), quint16(port)))
        return 0; // taken by another program now
    probe.close();
    return quint16(port);
}

/** Lets the process hold as many open files as its hard limit allows: each client connection takes one. */
void raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"velumo-standin"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"The local stand-ins of the services Velumo uses."_s);
    parser.addHelpOption();
    const QCommandLineOption dataOption(u"data"_s, u"The folder of the stand-ins' data (created when missing)."_s,
                                        u"DIR"_s);
    const QCommandLineOption portOption(u"port"_s, u"The port of the backend stand-in (default: any free one)."_s,
                                        u"N"_s, u"0"_s);
    const QCommandLineOption settingsOption(u"settings-file"_s,
                                            u"Also write the settings to this file once everything is ready."_s,
                                            u"FILE"_s);
    const QCommandLineOption maxRowsOption(
        u"max-rows"_s, u"The most rows one read of the backend answers, as the hosted service's cap (0: none)."_s,
        u"N"_s, QString::number(velumo::standin::BackendStandin::Options().maxRows));
    parser.addOption(dataOption);
    parser.addOption(portOption);
    parser.addOption(settingsOption);
    parser.addOption(maxRowsOption);
    parser.process(app);
    if (!parser.isSet(dataOption)) {
        printError(u"--data DIR is required"_s);
        return 2;
    }
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        printError(u"--port needs a number from 0 to 65535"_s);
        return 2;
    }

    bool maxRowsOk = false;
    const int maxRows = parser.value(maxRowsOption).toInt(&maxRowsOk);
    if (!maxRowsOk || maxRows < 0) {
        printError(u"--max-rows needs a number of 0 or more"_s);
        return 2;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        printError(u"cannot set up signal handling"_s);
        return 1;
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);

    raiseOpenFileLimit();
    const QString dataFolder = parser.value(dataOption);
    QDir().mkpath(dataFolder);
    QSettings ports(QDir(dataFolder).filePath(u"ports.ini"_s), QSettings::IniFormat);
    const quint16 backendPort = port != 0 ? quint16(port) : rememberedPort(ports, u"backend"_s);
    velumo::standin::BackendStandin backend({dataFolder, QHostAddress(QHostAddress::LocalHost), backendPort, true, true,
                                             maxRows});
    try {
        backend.start();
    } catch (const std::exception &error) {
        printError(QString::fromUtf8(error.what()));
        return 1;
    }

    // The Google stand-in takes the Google keys that the backend hands out to signed-in users.
    QStringList googleKeys;
    try {
        const auto connection = backend.connectAsSuperuser();
        const auto rows = connection->exec(uR"(SELECT "key" FROM public."apiKeys" WHERE "interfaceName" = 'google')"_s);
        for (int row = 0; row < rows.rowCount(); ++row)
            googleKeys << rows.text(row, 0);
    } catch (const std::exception &error) {
        printError(u"cannot read the Google keys: %1"_s.arg(QString::fromUtf8(error.what())));
        backend.stop();
        return 1;
    }
    velumo::standin::GoogleStandin google(googleKeys);
    try {
        google.start(QHostAddress(QHostAddress::LocalHost), rememberedPort(ports, u"google"_s));
    } catch (const std::exception &error) {
        printError(QString::fromUtf8(error.what()));
        backend.stop();
        return 1;
    }
    velumo::standin::TileStandin tiles(QHostAddress(QHostAddress::LocalHost), rememberedPort(ports, u"tiles"_s));
    try {
        tiles.start();
    } catch (const std::exception &error) {
        printError(QString::fromUtf8(error.what()));
        google.stop();
        backend.stop();
        return 1;
    }

    std::unique_ptr<velumo::standin::PoiStandins> poi;
    try {
        poi = std::make_unique<velumo::standin::PoiStandins>(velumo::standin::PoiStandins::keysOf(backend));
        poi->start([&ports](const QString &name) { return rememberedPort(ports, name); });
    } catch (const std::exception &error) {
        printError(QString::fromUtf8(error.what()));
        tiles.stop();
        google.stop();
        backend.stop();
        return 1;
    }

    ports.setValue(u"backend"_s, backend.url().port());
    ports.setValue(u"google"_s, google.url().port());
    ports.setValue(u"tiles"_s, tiles.server().port());
    for (const auto &[name, poiPort] : poi->ports())
        ports.setValue(name, poiPort);
    ports.sync();

    QByteArray lines;
    for (const auto &[name, value] : backend.settings() + google.settings() + poi->settings())
        lines += name.toUtf8() + '=' + value.toUtf8() + '\n';
    lines += "VELUMO_TILES_URL=" + tiles.urlTemplate().toUtf8() + '\n';
    // Not the application's: developers read the mailbox with it (README); the anonymous key does not open it.
    lines += "VELUMO_STANDIN_MAILBOX_KEY=" + backend.mailboxKey().toUtf8() + '\n';
    if (parser.isSet(settingsOption)) {
        QSaveFile file(parser.value(settingsOption));
        if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size() || !file.commit()) {
            printError(u"cannot write %1"_s.arg(parser.value(settingsOption)));
            return 1;
        }
    }
    std::fwrite(lines.constData(), 1, size_t(lines.size()), stdout);
    std::fflush(stdout);

    const int status = app.exec();
    poi->stop();
    tiles.stop();
    google.stop();
    backend.stop();
    return status;
}
