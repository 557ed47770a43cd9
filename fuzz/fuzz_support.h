#pragma once

// Small helpers the fuzz targets share. Each target is one file, <name>_fuzz.cpp, that defines
// LLVMFuzzerTestOneInput (and LLVMFuzzerInitialize when it needs Qt set up); see CMakeLists.txt.

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace velumo::fuzz {

/** The input as a view; libFuzzer may hand in a null pointer with size 0. */
[[nodiscard]] inline QByteArrayView inputView(const std::uint8_t *data, std::size_t size)
{
    return size == 0 ? QByteArrayView() : QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

/** A property that must hold for every input: when it does not, the input is a finding. Prints what
 *  failed and aborts, which libFuzzer and the replay both report as a crash. */
inline void require(bool holds, const char *property, const QString &detail = {})
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz: property broken: %s\n", property);
    if (!detail.isEmpty())
        std::fprintf(stderr, "fuzz: %s\n", detail.toUtf8().constData());
    std::abort();
}

/** A core application for the targets whose parsers need an event loop or Qt's plugins. Made once,
 *  kept for the whole run. */
inline void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "velumo-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *application = new QCoreApplication(argc, argv);
    (void)application;
}

/** Runs dates in a zone with daylight saving (local time is not UTC there, and some local times do
 *  not exist), the same in a fuzzer and in its replay. Call before the first date is made. */
inline void useZoneWithDaylightSaving()
{
    qputenv("TZ", "Europe/Berlin");
}

} // namespace velumo::fuzz
