#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace spdlog::sinks {
class sink;
}

namespace velumo::Test {

/** Captures what the application logger writes (after redaction) while it lives. */
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    /** Every record as "<level>: <message>", oldest first. */
    [[nodiscard]] QStringList lines() const;
    /** The messages of records at error level or above. */
    [[nodiscard]] QStringList errors() const;
    [[nodiscard]] bool contains(const QString &text) const;
    /** How many error messages start with `prefix` (a stack trace may follow the message). */
    [[nodiscard]] int errorsStartingWith(const QString &prefix) const;
    void clear();

private:
    std::shared_ptr<spdlog::sinks::sink> m_sink;
};

} // namespace velumo::Test
