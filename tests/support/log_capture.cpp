/*
 * Hooks a sink into the application logger for the lifetime of a LogCapture and keeps the records
 * as text. The sink fills two lists, all records and errors alone, and the accessors return copies
 * taken under the sink's lock, so a test can read while other threads log.
 */
#include "support/log_capture.h"

#include "platform/log.h"

#include <spdlog/sinks/base_sink.h>

#include <mutex>

namespace velumo::Test {

namespace {
// Has its own mutex because the one in base_sink guards writers during log() and is out of the
// readers' reach.
class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    QStringList lines;
    QStringList errors;
    std::mutex linesMutex;

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        // The payload is not null-terminated, so its size must be passed along.
        const QString text = QString::fromUtf8(msg.payload.data(), qsizetype(msg.payload.size()));
        const auto level = spdlog::level::to_string_view(msg.level);
        std::lock_guard lock(linesMutex);
        lines << QString::fromUtf8(level.data(), qsizetype(level.size())) + QStringLiteral(": ") + text;
        if (msg.level >= spdlog::level::err)
            errors << text;
    }
    void flush_() override {}
};
} // namespace

LogCapture::LogCapture() : m_sink(std::make_shared<CaptureSink>())
{
    // Lets debug records through to the sink. The destructor removes the sink but leaves this
    // level in place.
    appLogger()->set_level(spdlog::level::debug);
    addLogSink(m_sink);
}

LogCapture::~LogCapture()
{
    removeLogSink(m_sink);
}

QStringList LogCapture::lines() const
{
    // The cast holds because the constructor alone sets m_sink, and to a CaptureSink.
    auto *sink = static_cast<CaptureSink *>(m_sink.get());
    std::lock_guard lock(sink->linesMutex);
    return sink->lines;
}

QStringList LogCapture::errors() const
{
    auto *sink = static_cast<CaptureSink *>(m_sink.get());
    std::lock_guard lock(sink->linesMutex);
    return sink->errors;
}

bool LogCapture::contains(const QString &text) const
{
    // One copy for both iterators; two calls of lines() would give iterators into different lists.
    const QStringList all = lines();
    return std::any_of(all.cbegin(), all.cend(), [&](const QString &line) { return line.contains(text); });
}

int LogCapture::errorsStartingWith(const QString &prefix) const
{
    const QStringList all = errors();
    return int(std::count_if(all.cbegin(), all.cend(), [&](const QString &error) { return error.startsWith(prefix); }));
}

void LogCapture::clear()
{
    auto *sink = static_cast<CaptureSink *>(m_sink.get());
    std::lock_guard lock(sink->linesMutex);
    sink->lines.clear();
    sink->errors.clear();
}

} // namespace velumo::Test
