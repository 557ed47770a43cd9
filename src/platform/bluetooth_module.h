#pragma once

// What the application and the Bluetooth feature module (libvelumo_bluetooth_module.so, QtBluetooth
// inside) share. Header only and without Q_OBJECT: the module links no velumo library. Every
// operation ends by calling its `Done` exactly once, on the UI thread, with an empty text on success
// and the stack's text on failure (also when the device is dropped meanwhile); events come through
// plain callbacks. A callback may destroy the object that calls it.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace velumo::bluetooth {

/** The end of an operation: empty on success, else why it failed. */
using Done = std::function<void(const QString &error)>;

struct CharacteristicFlags {
    bool write = false;
    bool writeWithoutResponse = false;
    bool notify = false;
    bool indicate = false;
};

/** A characteristic of a device; the same object across reconnections of its device. */
class Characteristic {
public:
    virtual ~Characteristic() = default;
    [[nodiscard]] virtual QString uuid() const = 0;
    [[nodiscard]] virtual CharacteristicFlags flags() const = 0;
    [[nodiscard]] virtual bool isNotifying() const = 0;
    virtual void enableNotifications(Done done) = 0;
    virtual void write(const QByteArray &value, bool withoutResponse, Done done) = 0;

    /** A value notified or indicated by the device. */
    std::function<void(const QByteArray &value)> onValue;
};

struct Service {
    QString uuid;
    QList<std::shared_ptr<Characteristic>> characteristics;
};

/** A device found by a scan; the same object for one device for the whole run. */
class Device {
public:
    virtual ~Device() = default;
    [[nodiscard]] virtual QString name() const = 0;
    [[nodiscard]] virtual QString remoteId() const = 0;
    virtual void connectToDevice(Done done) = 0;
    virtual void disconnectFromDevice() = 0;
    /** `done` gets the services, or nothing with the reason. */
    virtual void discoverServices(std::function<void(const QList<Service> &services, const QString &error)> done) = 0;
};

/** The scan for Bluetooth LE devices. */
class Scanner {
public:
    virtual ~Scanner() = default;
    /** Without an adapter `onError` is called before this returns. */
    virtual void start(int timeoutMs) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isScanning() const = 0;

    /** A Bluetooth LE device was found or updated. */
    std::function<void(const std::shared_ptr<Device> &device)> onFound;
    std::function<void(const QString &error)> onError;
};

/** The exported entry: a new scanner, owned by the caller. */
using ScannerEntry = Scanner *(*)();
inline constexpr char kModuleEntry[] = "velumoCreateBleScanner";

} // namespace velumo::bluetooth
