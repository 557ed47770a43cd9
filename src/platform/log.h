#pragma once

#include <QObject>
#include <QString>

#include <fmt/format.h>
#include <spdlog/logger.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// Lets spdlog and fmt format QString arguments as UTF-8.
template <>
struct fmt::formatter<QString> : fmt::formatter<std::string_view> {
    template <typename FormatContext>
    auto format(const QString &text, FormatContext &ctx) const -> decltype(ctx.out())
    {
        const QByteArray utf8 = text.toUtf8();
        return fmt::formatter<std::string_view>::format(std::string_view(utf8.constData(), size_t(utf8.size())), ctx);
    }
};

namespace velumo {

/** Masks secrets in a text before it reaches any log sink, alert or error message: query values of
 *  key/apikey/token/password, the headers apikey, Authorization, X-Goog-Api-Key and
 *  Ocp-Apim-Subscription-Key, JSON values of access_token, refresh_token and password, bearer tokens
 *  and anything shaped like a JWT. */
[[nodiscard]] QString redact(QStringView text);
[[nodiscard]] std::string redact(std::string_view text);

/** The application's one logger. Every record passes the redaction step and then reaches the
 *  standard-error sink, the ring buffer of the in-app log viewer, the alert hub and any sink added
 *  with addLogSink. Created on first use; safe to call from any thread. */
[[nodiscard]] std::shared_ptr<spdlog::logger> appLogger();

/** Adds a sink behind the redaction step (tests use it to capture what is logged). */
void addLogSink(const std::shared_ptr<spdlog::sinks::sink> &sink);
void removeLogSink(const std::shared_ptr<spdlog::sinks::sink> &sink);

/** The last lines of the log, oldest first, formatted for the log viewer. */
[[nodiscard]] std::vector<QString> recentLogLines(size_t limit = 0);

/** The title every error alert carries. */
inline constexpr std::string_view kErrorAlertTitle = "Error occurred";

/** Tells the window about every error record, so that it can show a short red alert.
 *  Signals are emitted on the logging thread; connect with a queued connection. */
class LogAlertHub : public QObject {
    Q_OBJECT
public:
    static LogAlertHub &instance();
    /** Alerts are on by default; tests and the log viewer itself may switch them off. */
    void setEnabled(bool enabled) { m_enabled = enabled; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    void publish(const QString &title, const QString &message);
Q_SIGNALS:
    void alert(const QString &title, const QString &message);

private:
    LogAlertHub() = default;
    std::atomic_bool m_enabled{true};
};

} // namespace velumo
