#include "platform/log.h"

#include <QRegularExpression>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <deque>
#include <mutex>

namespace velumo {

using namespace Qt::StringLiterals;

namespace {

struct RedactionRule {
    QRegularExpression pattern;
    QString replacement;
};

const std::vector<RedactionRule> &redactionRules()
{
    static const std::vector<RedactionRule> rules = [] {
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        std::vector<RedactionRule> r;
        // JSON members: "access_token": "…", "password":"…"
        r.push_back({QRegularExpression(
                         uR"re(("(?:apikey|api_key|key|access_token|refresh_token|provider_token|provider_refresh_token|password|code_verifier|token)"\s*:\s*)"(?:[^"\\]|\\.)*")re"_s,
                         ci),
                     uR"re(\1"***")re"_s});
        // Query or form values: key=…, apikey=…, access_token=…, password=…
        r.push_back({QRegularExpression(
                         uR"re(\b((?:api[_-]?)?key|apikey|access_token|refresh_token|token|password|code_verifier)=([^&\s"'<>]+))re"_s,
                         ci),
                     uR"re(\1=***)re"_s});
        // Headers: Authorization: Bearer …, apikey: …, X-Goog-Api-Key: …. The credentials follow the
        // scheme name whatever the scheme is (Basic carries a user's password in base64).
        r.push_back({QRegularExpression(
                         uR"re(\b(authorization|apikey|x-goog-api-key|ocp-apim-subscription-key)(["']?\s*[:=]\s*["']?)(?:(?:bearer|basic|digest|token|negotiate)\s+)?[^\s,;"'&)]+)re"_s,
                         ci),
                     uR"re(\1\2***)re"_s});
        r.push_back({QRegularExpression(uR"re(\bbearer\s+[A-Za-z0-9._~+/=-]+)re"_s, ci), u"Bearer ***"_s});
        // Anything shaped like a JSON web token.
        r.push_back({QRegularExpression(uR"re(eyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)re"_s), u"***"_s});
        return r;
    }();
    return rules;
}

/** Rewrites each record's text with redact() and hands it on to its child sinks. */
class RedactingSink final : public spdlog::sinks::dist_sink_mt {
protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        const std::string clean = redact(std::string_view(msg.payload.data(), msg.payload.size()));
        spdlog::details::log_msg copy = msg;
        copy.payload = spdlog::string_view_t(clean.data(), clean.size());
        spdlog::sinks::dist_sink_mt::sink_it_(copy);
    }
};

/** Publishes every error record to the alert hub. */
class AlertSink final : public spdlog::sinks::base_sink<std::mutex> {
protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        if (msg.level < spdlog::level::err)
            return;
        // The driver sees the error; the stack trace after it is for the log.
        const QString message = QString::fromUtf8(msg.payload.data(), qsizetype(msg.payload.size()));
        LogAlertHub::instance().publish(QString::fromUtf8(kErrorAlertTitle.data(), qsizetype(kErrorAlertTitle.size())),
                                        message.section(u"\n#0 "_s, 0, 0));
    }
    void flush_() override {}
};

/** Keeps the last lines for the log viewer, formatted. Unlike a ring of preallocated message buffers it
 * costs nothing until lines are written, which matters at start-up. */
class RecentLinesSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit RecentLinesSink(size_t capacity) : m_capacity(capacity) {}

    std::vector<std::string> lastFormatted(size_t limit)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const size_t count = limit == 0 ? m_lines.size() : std::min(limit, m_lines.size());
        return {m_lines.end() - std::ptrdiff_t(count), m_lines.end()};
    }

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        m_lines.emplace_back(formatted.data(), formatted.size());
        if (m_lines.size() > m_capacity)
            m_lines.pop_front();
    }
    void flush_() override {}

private:
    size_t m_capacity;
    std::deque<std::string> m_lines;
};

struct LoggerParts {
    std::shared_ptr<RedactingSink> redacting = std::make_shared<RedactingSink>();
    std::shared_ptr<RecentLinesSink> ring = std::make_shared<RecentLinesSink>(2000);
    std::shared_ptr<spdlog::logger> logger;

    LoggerParts()
    {
        auto stderrSink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        ring->set_pattern("%Y-%m-%d %H:%M:%S.%e %l %v");
        redacting->add_sink(stderrSink);
        redacting->add_sink(ring);
        redacting->add_sink(std::make_shared<AlertSink>());
        logger = std::make_shared<spdlog::logger>("velumo", redacting);
        logger->set_level(qEnvironmentVariableIsSet("VELUMO_LOG_DEBUG") ? spdlog::level::debug : spdlog::level::info);
        logger->flush_on(spdlog::level::err);
    }
};

LoggerParts &loggerParts()
{
    static LoggerParts parts;
    return parts;
}

} // namespace

QString redact(QStringView text)
{
    QString result = text.toString();
    for (const auto &rule : redactionRules())
        result.replace(rule.pattern, rule.replacement);
    return result;
}

std::string redact(std::string_view text)
{
    return redact(QString::fromUtf8(text.data(), qsizetype(text.size()))).toStdString();
}

std::shared_ptr<spdlog::logger> appLogger()
{
    return loggerParts().logger;
}

void addLogSink(const std::shared_ptr<spdlog::sinks::sink> &sink)
{
    loggerParts().redacting->add_sink(sink);
}

void removeLogSink(const std::shared_ptr<spdlog::sinks::sink> &sink)
{
    loggerParts().redacting->remove_sink(sink);
}

std::vector<QString> recentLogLines(size_t limit)
{
    std::vector<QString> lines;
    for (const auto &line : loggerParts().ring->lastFormatted(limit))
        lines.push_back(QString::fromStdString(line).trimmed());
    return lines;
}

LogAlertHub &LogAlertHub::instance()
{
    static LogAlertHub *hub = new LogAlertHub; // lives for the whole process, also past QApplication
    return *hub;
}

void LogAlertHub::publish(const QString &title, const QString &message)
{
    if (m_enabled)
        Q_EMIT alert(title, message);
}

} // namespace velumo
