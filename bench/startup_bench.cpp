// Start-up: the time from starting the application to the first drawn frame of the log-in form,
// against a bare Qt Widgets program that shows one label, built with the same flags. Each run is a
// new process on the offscreen platform; the programs write the monotonic clock of their first frame,
// and the time counts from just before the start. The application runs with a configuration folder
// of its own that an earlier run has filled (preferences, code-verifier file, tile cache), as on any
// start after the first, and with no backend reachable, so the stored-session check ends at once.
// Goal: at most 1.5 times the bare program.

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace {

QString g_binDir;
QTemporaryDir *g_home = nullptr;

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

QProcessEnvironment environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELUMO_STARTUP_PROBE"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), g_home->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), g_home->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), g_home->filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), g_home->filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), g_home->filePath(QStringLiteral("runtime")));
    // A backend that answers nothing: the log-in form comes after the check of a stored session.
    env.insert(QStringLiteral("VELUMO_BACKEND_URL"), QStringLiteral("http://127.0.0.1:9"));
    env.insert(QStringLiteral("VELUMO_BACKEND_ANON_KEY"), QStringLiteral("startup-bench"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

/** Starts the program and gives the seconds to its first frame; negative when it gave none. */
double secondsToFirstFrame(const QString &program)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProgram(g_binDir + QLatin1Char('/') + program);
    const long long started = monotonicNs();
    process.start();
    if (!process.waitForFinished(30000))
        process.kill();
    bool ok = false;
    const long long frame = process.readAllStandardOutput().trimmed().toLongLong(&ok);
    return ok ? double(frame - started) / 1e9 : -1.0;
}

void run(benchmark::State &state, const QString &program)
{
    for (auto _ : state) {
        const double seconds = secondsToFirstFrame(program);
        if (seconds < 0) {
            state.SkipWithError("the program drew no frame");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_BareLabel(benchmark::State &state)
{
    run(state, QStringLiteral("startup_bare_label"));
}
void BM_LogInForm(benchmark::State &state)
{
    run(state, QStringLiteral("velumo"));
}

BENCHMARK(BM_BareLabel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_LogInForm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_binDir = QCoreApplication::applicationDirPath();
    QTemporaryDir home;
    g_home = &home;
    // The first start makes the configuration; the timed ones are the starts after it.
    if (secondsToFirstFrame(QStringLiteral("velumo")) < 0) {
        std::fprintf(stderr, "startup_bench: the application drew no log-in form\n");
        return 1;
    }
    velumo::bench::RatioReporter reporter("BM_BareLabel", "BM_LogInForm", 1.5, [](double bareMs, double appMs) {
        return "first frame: bare label " + velumo::bench::oneDecimal(bareMs) + " ms, log-in form " +
               velumo::bench::oneDecimal(appMs) + " ms";
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
