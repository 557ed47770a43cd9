#pragma once

#include "platform/ble.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velumo {

/** Waits for the given time; tests hand in one that returns at once. */
using ObdDelay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

/** The link to an ELM327-style OBD-II adapter over Bluetooth LE: it connects to a picked device,
 *  chooses the characteristic that commands are written to and subscribes to the notifying ones,
 *  initialises the adapter, sends the state-of-charge request of a make and turns the answers it
 *  knows into a state of charge in percent, published on socStream.
 *
 *  Commands are text ended by a carriage return; answers arrive as notifications in pieces of any
 *  size and end with ">". Requests are not paired with answers: each answer is parsed on its own.
 *  One instance lives for the whole run (`GlobalData::obdBleManager`); everything runs on the UI
 *  thread. The scanner it holds is the one the adapter selection scans with. */
class ObdBleManager : public QObject {
    Q_OBJECT
public:
    /** The largest text kept while waiting for the end of an answer; a peer that never sends ">"
     *  does not grow the buffer beyond it. */
    static constexpr qsizetype kReceiveBufferLimit = 4096;
    /** The pause between the reset and the next initialisation command. */
    static constexpr std::chrono::milliseconds kResetPause{1000};

    /** Without arguments: the system's scanner and real waits. */
    explicit ObdBleManager(std::shared_ptr<BleScanner> scanner = makeSystemBleScanner(), ObdDelay delay = {},
                           QObject *parent = nullptr);
    ~ObdBleManager() override;

    [[nodiscard]] const std::shared_ptr<BleScanner> &scanner() const { return m_scanner; }
    [[nodiscard]] const std::shared_ptr<BleDevice> &device() const { return m_device; }
    /** None means that there is no connection. */
    [[nodiscard]] const std::shared_ptr<BleCharacteristic> &writeCharacteristic() const { return m_writeCharacteristic; }
    [[nodiscard]] const QString &receiveBuffer() const { return m_receiveBuffer; }
    [[nodiscard]] const std::optional<QString> &make() const { return m_make; }

    /** Connects to the device, chooses the characteristics and initialises the adapter. On any
     *  failure: logs "Connection Error: …", disconnects and rethrows the error. */
    QCoro::Task<> connect(std::shared_ptr<BleDevice> device);
    /** Sends "ATZ", waits a second, then "ATE0", "ATH1" and "ATSP6", each after the previous write
     *  is done (no answer is awaited). */
    QCoro::Task<> initAdapter();
    /** Writes the command and a carriage return; never throws (failures are logged). */
    QCoro::Task<> sendCommand(QString command);
    /** Remembers the make and sends its request: "015B" for "BMW", "2101" for "MG" (exact case);
     *  any other make sends nothing. */
    QCoro::Task<> requestSoc(QString make);
    /** Starts the device's disconnection without waiting and forgets the link. */
    void disconnect();

Q_SIGNALS:
    /** One state of charge in percent per parsed answer. Values nobody listens to are dropped. */
    void socStream(double socPercent);

private:
    void onDataReceived(const QByteArray &bytes);
    void parseResponse(const QString &text);
    int parseHex(const QString &text);
    void logServices(const QList<BleService> &services);
    /** A value or a step of the link: debug level. */
    void log(const QString &message);
    /** A failure of the link: warning level. */
    void warn(const QString &message);
    void subscribe(const std::shared_ptr<BleCharacteristic> &characteristic);

    std::shared_ptr<BleScanner> m_scanner;
    ObdDelay m_delay;
    std::shared_ptr<BleDevice> m_device;
    std::shared_ptr<BleCharacteristic> m_writeCharacteristic;
    QString m_receiveBuffer;
    std::optional<QString> m_make;
    // Subscriptions stay for the whole run, also across a later connection: the characteristics are
    // kept so that their notifications keep arriving.
    std::vector<std::shared_ptr<BleCharacteristic>> m_subscribed;
};

/** Starts a scan that stops by itself after 10 seconds; its results and its failure arrive through
 *  the scanner. */
void obdStartScan(BleScanner &scanner);

/** An adapter's answer as it reads with the frame headers off: each CAN frame printed with its
 *  identifier and ISO-TP control byte (headers on) becomes the data the adapter prints for it with
 *  headers off (a single frame its data; a first frame the length line and line "0:"; a consecutive
 *  frame its numbered line), padding beyond the answer's length dropped. Other lines stay. */
[[nodiscard]] QString withoutFrameHeaders(const QString &answer);

/** Peer text made safe for one log line: control characters become escapes ("\r", "\x1b"). */
[[nodiscard]] QString escapeControlCharacters(const QString &text);

} // namespace velumo
