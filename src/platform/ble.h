#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace velumo {

/** A failed Bluetooth LE operation; what() carries the platform's text (UTF-8). */
class BleError : public std::runtime_error {
public:
    explicit BleError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

/** What a characteristic can do; every flag is false when the device reports no properties. */
struct BleCharacteristicProperties {
    bool write = false;
    bool writeWithoutResponse = false;
    bool notify = false;
    bool indicate = false;
    bool operator==(const BleCharacteristicProperties &) const = default;
};

/** One characteristic of a connected device. Values received while notifications or indications
 *  are on arrive as valueReceived on the UI thread, whenever the platform delivers them (also
 *  between the steps of an operation that is waiting). */
class BleCharacteristic : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /** The UUID as lower-case text without braces. */
    [[nodiscard]] virtual QString uuid() const = 0;
    [[nodiscard]] virtual BleCharacteristicProperties properties() const = 0;
    /** Whether notifications or indications are already on for it. */
    [[nodiscard]] virtual bool isNotifying() const = 0;
    /** Switches notifications on (indications where it only indicates); throws BleError. */
    virtual QCoro::Task<> enableNotifications() = 0;
    /** Writes one value; completes when the write is done, throws BleError when it fails. A write
     *  without response is done once the platform took it. */
    virtual QCoro::Task<> write(QByteArray value, bool withoutResponse) = 0;

Q_SIGNALS:
    void valueReceived(const QByteArray &value);
};

/** A service of a connected device with its characteristics, in the device's order. */
struct BleService {
    QString uuid;
    QList<std::shared_ptr<BleCharacteristic>> characteristics;
};

/** A device found by a scan. The object stays the same for one device across scans and
 *  connections, so characteristics it gave out keep delivering after a reconnection. */
class BleDevice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /** The name the device advertises; empty when unknown. Text from the radio: show it plainly. */
    [[nodiscard]] virtual QString platformName() const = 0;
    /** The platform's identifier of the device (its address where the platform tells it). */
    [[nodiscard]] virtual QString remoteId() const = 0;
    /** Connects without automatic reconnection; throws BleError when it fails or times out. */
    virtual QCoro::Task<> connectToDevice() = 0;
    /** Starts the disconnection without waiting for it. */
    virtual void disconnectFromDevice() = 0;
    /** The services with their characteristics; throws BleError. */
    virtual QCoro::Task<QList<BleService>> discoverServices() = 0;
};

/** The scan for Bluetooth LE devices in reach. The current results are a list in the order the
 *  devices were found; each start clears it. A failure (no adapter, adapter off, no permission) is
 *  reported through scanFailed and lastError(), never thrown, and ends the scan. */
class BleScanner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /** Starts a scan without filters that stops by itself after `timeout`; a running scan is stopped
     *  first. */
    virtual void startScan(std::chrono::milliseconds timeout) = 0;
    virtual void stopScan() = 0;
    [[nodiscard]] virtual bool isScanning() const = 0;
    [[nodiscard]] const QList<std::shared_ptr<BleDevice>> &results() const { return m_results; }
    /** The text of the last failure, empty when the last start succeeded. */
    [[nodiscard]] const QString &lastError() const { return m_lastError; }

Q_SIGNALS:
    /** The list of current results changed (a start cleared it, a device was found or updated). */
    void resultsChanged();
    void scanFailed(const QString &error);

protected:
    void publishResults(QList<std::shared_ptr<BleDevice>> results);
    void publishError(const QString &error);

private:
    QList<std::shared_ptr<BleDevice>> m_results;
    QString m_lastError;
};

/** The platform's scanner: QtBluetooth in the feature module `moduleName`, loaded when the first scan
 *  starts (nothing of the Bluetooth stack is touched before). Without the module every scan fails
 *  with the reason. */
[[nodiscard]] std::shared_ptr<BleScanner> makeSystemBleScanner(const QString &moduleName = QStringLiteral("bluetooth"));

} // namespace velumo

Q_DECLARE_METATYPE(std::shared_ptr<velumo::BleDevice>)
