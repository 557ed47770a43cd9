/*
 * Supplies the status names and the single-shot timer used outside tests. The timer keeps the
 * latest expiry function beside a QTimer, whose timeout runs it, so it fires only while the
 * thread's event loop runs.
 */
#include "speech/speech_backend.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace velumo {

QString speechStatusName(SpeechStatus status)
{
    switch (status) {
    case SpeechStatus::listening:
        return u"listening"_s;
    case SpeechStatus::paused:
        return u"paused"_s;
    case SpeechStatus::stopped:
        return u"stopped"_s;
    }
    return {};
}

SpeechBackend::~SpeechBackend() = default;
SpeechTimer::~SpeechTimer() = default;

namespace {

class SystemSpeechTimer final : public SpeechTimer {
public:
    SystemSpeechTimer()
    {
        m_timer.setSingleShot(true);
        // No context object is needed for the captured this: the sender is a member, so the
        // connection ends with the timer object.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The expiry may restart or cancel this timer; run a copy.
            auto expired = m_expired;
            if (expired)
                expired();
        });
    }
    void start(std::chrono::milliseconds duration, std::function<void()> expired) override
    {
        m_expired = std::move(expired);
        m_timer.start(duration);
    }
    // The expiry function stays stored until the next start(), along with whatever it captured.
    void cancel() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_expired;
};

} // namespace

std::unique_ptr<SpeechTimer> makeSystemSpeechTimer()
{
    return std::make_unique<SystemSpeechTimer>();
}

} // namespace velumo
