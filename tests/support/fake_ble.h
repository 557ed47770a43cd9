#pragma once

#include "platform/ble.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velumo::Test {

/** A clock that only moves when a fake delay waits: the delay adds its duration and returns after
 *  one turn of the event loop, so notifications queued meanwhile arrive as they would in real time. */
class FakeClock {
public:
    std::chrono::milliseconds now{0};
    /** A delay for the code under test; the clock must outlive it. */
    [[nodiscard]] std::function<QCoro::Task<>(std::chrono::milliseconds)> delay();
};

/** Lets the event loop run once (queued notifications are delivered). */
QCoro::Task<> yieldToEventLoop();

struct FakeCharacteristicLayout {
    QString uuid;
    BleCharacteristicProperties properties;
    bool notifying = false; ///< notifications already on when the device is connected
};

struct FakeServiceLayout {
    QString uuid;
    QList<FakeCharacteristicLayout> characteristics;
};

class FakeElm327;

/** A characteristic of the fake adapter. Writes go to the adapter, which answers on its notifying
 *  characteristic. */
class FakeBleCharacteristic final : public BleCharacteristic {
    Q_OBJECT
public:
    FakeBleCharacteristic(FakeElm327 &device, FakeCharacteristicLayout layout);
    QString uuid() const override { return m_layout.uuid; }
    BleCharacteristicProperties properties() const override { return m_layout.properties; }
    bool isNotifying() const override { return m_layout.notifying; }
    QCoro::Task<> enableNotifications() override;
    QCoro::Task<> write(QByteArray value, bool withoutResponse) override;
    /** Delivers a notification now. */
    void deliver(const QByteArray &value) { Q_EMIT valueReceived(value); }
    void setNotifying(bool on) { m_layout.notifying = on; }
    int enableCalls = 0;

private:
    FakeElm327 &m_device;
    FakeCharacteristicLayout m_layout;
};

/** A Bluetooth LE device that behaves like an ELM327 adapter.
 *
 *  Each line written (ended by "\r") is interpreted: echo is on after "ATZ" until "ATE0"; "ATH0"/"ATH1"
 *  switch the frame headers; other AT commands answer "OK"; "015B" and "2101" answer with the
 *  scripted state of charge (single frame, and multi-frame in the headers-on or headers-off
 *  layout); anything else answers "?". Every answer ends with "\r\r>" and is delivered on the first
 *  notifying characteristic, split into notifications by the chunk plan, each in its own turn of the
 *  event loop, so that they arrive between the awaited steps of the code under test. Failures of
 *  each operation can be set; every write is recorded with its mode and the fake clock's time. */
class FakeElm327 final : public BleDevice {
    Q_OBJECT
public:
    /** FFE0 with one characteristic FFE1 that notifies and writes without response (HM-10 style). */
    static QList<FakeServiceLayout> singleCharacteristicLayout();
    /** FFF0 with FFF1 (notify) and FFF2 (write with response). */
    static QList<FakeServiceLayout> separateCharacteristicsLayout();

    explicit FakeElm327(QString name = QStringLiteral("OBDII"), QString remoteId = QStringLiteral("AA:BB:CC:DD:EE:FF"),
                        QList<FakeServiceLayout> layout = singleCharacteristicLayout(),
                        const FakeClock *clock = nullptr);
    ~FakeElm327() override;

    QString platformName() const override { return m_name; }
    QString remoteId() const override { return m_remoteId; }
    QCoro::Task<> connectToDevice() override;
    void disconnectFromDevice() override { ++disconnectCalls; }
    QCoro::Task<QList<BleService>> discoverServices() override;

    struct Write {
        QString characteristic;
        QByteArray bytes;
        bool withoutResponse = false;
        std::chrono::milliseconds at{0};
    };

    // Failures, as the text of the thrown BleError.
    std::optional<QString> failConnect;
    std::optional<QString> failDiscover;
    std::optional<QString> failEnableNotifications;
    std::optional<QString> failWrite;
    /** Each connection starts with notifications off, as on a device that keeps no bond. */
    bool notificationsResetOnConnect = false;

    // The scripted car.
    int bmwSocByte = 0x80;   ///< data byte A of the "015B" answer
    int mgSocByte = 0x5A;    ///< byte 16 of the "2101" answer (counted from the 0x61)
    bool searching = false;  ///< answers to OBD requests start with "SEARCHING...\r"
    bool noData = false;     ///< OBD requests answer "NO DATA"
    bool silent = false;     ///< nothing is answered
    /** Sizes of the notifications an answer is cut into, used in turn for each answer; empty: 20 bytes. */
    QList<int> chunkPlan;

    // What happened.
    QList<Write> writes;
    int connectCalls = 0;
    int disconnectCalls = 0;
    [[nodiscard]] bool echo() const { return m_echo; }
    [[nodiscard]] bool headers() const { return m_headers; }
    /** The commands written, without their carriage returns. */
    [[nodiscard]] QStringList commands() const;
    [[nodiscard]] QList<std::shared_ptr<FakeBleCharacteristic>> characteristics() const;

    /** Sends bytes as the adapter would, cut by the chunk plan, each piece in its own turn of the
     *  event loop. */
    void sendNotification(const QByteArray &bytes);

private:
    friend class FakeBleCharacteristic;
    void received(const QString &characteristic, const QByteArray &bytes, bool withoutResponse);
    [[nodiscard]] QByteArray answer(const QString &command);
    [[nodiscard]] QByteArray mgAnswer() const;
    [[nodiscard]] std::chrono::milliseconds now() const;

    QString m_name;
    QString m_remoteId;
    QList<FakeServiceLayout> m_layout;
    const FakeClock *m_clock;
    QList<std::shared_ptr<FakeBleCharacteristic>> m_characteristics;
    QByteArray m_line;
    bool m_echo = true;
    bool m_headers = false;
};

/** A scanner that finds what the test tells it to. */
class FakeBleScanner final : public BleScanner {
    Q_OBJECT
public:
    void startScan(std::chrono::milliseconds timeout) override;
    void stopScan() override;
    bool isScanning() const override { return m_scanning; }

    /** Adds a device to the current results, or publishes the list again when it is there. */
    void find(const std::shared_ptr<BleDevice> &device);
    /** Reports a failure and ends the scan. */
    void fail(const QString &error);

    /** Each start fails with this text. */
    std::optional<QString> failure;
    /** "start <ms>" and "stop", in order. */
    QStringList calls;

private:
    bool m_scanning = false;
};

} // namespace velumo::Test
