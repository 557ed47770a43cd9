// The baseline of bench/startup_bench: a bare Qt Widgets program that shows one label. It writes the
// monotonic clock of its first drawn frame (nanoseconds) as one line and ends, as the application does
// with VELUMO_STARTUP_PROBE.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

class FirstFrameProbe : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint) {
            m_seen = true;
            QTimer::singleShot(0, this, [] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Velumo"));
    FirstFrameProbe probe;
    label.installEventFilter(&probe);
    label.resize(410, 900);
    label.show();
    return app.exec();
}
