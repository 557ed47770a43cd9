/*
 * Offers Bluetooth LE scanning, connecting and characteristic access on top of the callback
 * interface of the bluetooth module. Each module operation is given a callback that fills a shared
 * Pending, while the calling coroutine waits on it and then returns or throws BleError. The
 * module's scanner, devices and characteristics are wrapped in QObjects that turn callbacks into
 * signals. The wrappers are kept in hashes keyed by the module's object, so the same module object
 * leads to the same wrapper again. Scan failures are published as signals instead of being thrown.
 */
#include "platform/ble.h"

#include "platform/async.h"
#include "platform/bluetooth_module.h"
#include "platform/feature_module.h"

#include <QHash>

#include <memory>
#include <utility>

namespace velumo {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Forgets the last error as well, so a caller with both a list and an error to publish has to
// publish the list first.
void BleScanner::publishResults(QList<std::shared_ptr<BleDevice>> results)
{
    m_results = std::move(results);
    m_lastError.clear();
    Q_EMIT resultsChanged();
}

void BleScanner::publishError(const QString &error)
{
    // The results stay as they are: devices found before the failure remain listed.
    m_lastError = error;
    Q_EMIT scanFailed(error);
}

namespace {

/** The awaited end of one operation of the module. */
struct Pending {
    OneShot done;
    QString error;

    /** Throws the failure after the wait ended. */
    void check() const
    {
        if (!error.isEmpty())
            throw BleError(error);
    }
};

// The callback shares ownership of the Pending, so an answer that arrives after the waiting
// coroutine has gone still has somewhere to write. The error is stored before the wait is
// released, because the waiter reads it next.
bluetooth::Done endInto(const std::shared_ptr<Pending> &pending)
{
    return [pending](const QString &error) {
        pending->error = error;
        pending->done.fire();
    };
}

BleCharacteristicProperties propertiesOf(const bluetooth::CharacteristicFlags &flags)
{
    return {.write = flags.write,
            .writeWithoutResponse = flags.writeWithoutResponse,
            .notify = flags.notify,
            .indicate = flags.indicate};
}

/** A characteristic of the Bluetooth module; one object per characteristic of the module, so that a
 *  subscription outlives a reconnection. */
class ModuleBleCharacteristic final : public BleCharacteristic {
public:
    explicit ModuleBleCharacteristic(std::shared_ptr<bluetooth::Characteristic> characteristic)
        : m_characteristic(std::move(characteristic))
    {
        m_characteristic->onValue = [this](const QByteArray &value) { Q_EMIT valueReceived(value); };
    }
    // The module's characteristic is shared and may outlive this wrapper, so the callback with its
    // raw pointer must be taken away.
    ~ModuleBleCharacteristic() override { m_characteristic->onValue = nullptr; }

    QString uuid() const override { return m_characteristic->uuid(); }
    BleCharacteristicProperties properties() const override { return propertiesOf(m_characteristic->flags()); }
    bool isNotifying() const override { return m_characteristic->isNotifying(); }

    QCoro::Task<> enableNotifications() override
    {
        // After the wait only `pending` is used and no member, here and in write() and
        // connectToDevice().
        const auto pending = std::make_shared<Pending>();
        m_characteristic->enableNotifications(endInto(pending));
        co_await pending->done.wait();
        pending->check();
    }

    QCoro::Task<> write(QByteArray value, bool withoutResponse) override
    {
        const auto pending = std::make_shared<Pending>();
        m_characteristic->write(value, withoutResponse, endInto(pending));
        co_await pending->done.wait();
        pending->check();
    }

private:
    std::shared_ptr<bluetooth::Characteristic> m_characteristic;
};

/** A device of the Bluetooth module. */
class ModuleBleDevice final : public BleDevice {
public:
    explicit ModuleBleDevice(std::shared_ptr<bluetooth::Device> device) : m_device(std::move(device)) {}

    QString platformName() const override { return m_device->name(); }
    QString remoteId() const override { return m_device->remoteId(); }

    QCoro::Task<> connectToDevice() override
    {
        const auto pending = std::make_shared<Pending>();
        m_device->connectToDevice(endInto(pending));
        co_await pending->done.wait();
        pending->check();
    }

    void disconnectFromDevice() override { m_device->disconnectFromDevice(); }

    QCoro::Task<QList<BleService>> discoverServices() override
    {
        // Adds the result to the wait, so that services and error live equally long and are shared
        // with the callback in the same way.
        struct Discovered : Pending {
            QList<bluetooth::Service> services;
        };
        const auto pending = std::make_shared<Discovered>();
        m_device->discoverServices([pending](const QList<bluetooth::Service> &services, const QString &error) {
            pending->services = services;
            pending->error = error;
            pending->done.fire();
        });
        co_await pending->done.wait();
        // An error leaves by exception here, before the services are looked at.
        pending->check();
        QList<BleService> services;
        for (const bluetooth::Service &service : std::as_const(pending->services)) {
            BleService found{.uuid = service.uuid, .characteristics = {}};
            for (const std::shared_ptr<bluetooth::Characteristic> &characteristic : service.characteristics) {
                // A new key inserts a null pointer, which is filled through the reference. The
                // wrapper co-owns the module's characteristic, so the address used as key cannot
                // be reused for another one while the entry exists.
                std::shared_ptr<ModuleBleCharacteristic> &known = m_characteristics[characteristic.get()];
                if (!known)
                    known = std::make_shared<ModuleBleCharacteristic>(characteristic);
                found.characteristics.append(known);
            }
            services.append(std::move(found));
        }
        co_return services;
    }

private:
    std::shared_ptr<bluetooth::Device> m_device;
    QHash<const bluetooth::Characteristic *, std::shared_ptr<ModuleBleCharacteristic>> m_characteristics;
};

/** The scanner of the Bluetooth module, loaded by the first scan; it keeps one device object per
 *  device of the module for the whole run. Without the module every scan fails with the reason. */
class ModuleBleScanner final : public BleScanner {
public:
    explicit ModuleBleScanner(QString moduleName) : m_moduleName(std::move(moduleName)) {}

    void startScan(std::chrono::milliseconds timeout) override
    {
        QString error;
        bluetooth::Scanner *scanner = this->scanner(&error);
        if (scanner != nullptr)
            scanner->stop();
        // Comes after the old scan was stopped, so that scan cannot add to the fresh list, and
        // before publishError, since publishing results clears the last error.
        publishResults({});
        if (scanner == nullptr) {
            publishError(error);
            return;
        }
        scanner->start(int(timeout.count()));
    }

    void stopScan() override
    {
        // Asks the member directly rather than scanner(), so stopping does not load the module.
        if (m_scanner)
            m_scanner->stop();
    }

    bool isScanning() const override { return m_scanner && m_scanner->isScanning(); }

private:
    // Loads the module at the first need and keeps its scanner. A failed load is not remembered:
    // the error text goes to the caller and the next scan tries again.
    bluetooth::Scanner *scanner(QString *error)
    {
        if (m_scanner)
            return m_scanner.get();
        const auto entry = featureModuleFunctionAs<bluetooth::ScannerEntry>(m_moduleName, bluetooth::kModuleEntry, error);
        if (entry == nullptr)
            return nullptr;
        // The module's entry function hands over a new scanner, which is owned from here on.
        m_scanner.reset(entry());
        m_scanner->onFound = [this](const std::shared_ptr<bluetooth::Device> &device) { found(device); };
        m_scanner->onError = [this](const QString &text) { publishError(text); };
        return m_scanner.get();
    }

    void found(const std::shared_ptr<bluetooth::Device> &device)
    {
        std::shared_ptr<ModuleBleDevice> &known = m_devices[device.get()];
        if (!known)
            known = std::make_shared<ModuleBleDevice>(device);
        QList<std::shared_ptr<BleDevice>> list = results();
        // A device reported again is not added twice, yet the list is published again so that a
        // changed name is shown. Reports of A, B and A give the list A, B and three signals.
        if (!list.contains(known))
            list.append(known);
        publishResults(std::move(list));
    }

    QString m_moduleName;
    std::unique_ptr<bluetooth::Scanner> m_scanner;
    // Keyed by address; each value co-owns its key's object, so an address stays unique while it
    // is listed.
    QHash<const bluetooth::Device *, std::shared_ptr<ModuleBleDevice>> m_devices;
};

} // namespace

std::shared_ptr<BleScanner> makeSystemBleScanner(const QString &moduleName)
{
    return std::make_shared<ModuleBleScanner>(moduleName);
}

} // namespace velumo
