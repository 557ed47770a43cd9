#include "platform/ble.h"

#include "platform/async.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace velumo {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

void BleScanner::publishResults(QList<std::shared_ptr<BleDevice>> results)
{
    m_results = std::move(results);
    m_lastError.clear();
    Q_EMIT resultsChanged();
}

void BleScanner::publishError(const QString &error)
{
    m_lastError = error;
    Q_EMIT scanFailed(error);
}

namespace {

// Waits of the platform's stack that never answer (a device out of reach, a stack that lost the
// adapter) end with an error instead of holding the caller.
constexpr auto kConnectTimeout = 20s;
constexpr auto kDiscoveryTimeout = 20s;
constexpr auto kRequestTimeout = 10s;

/** The end of one wait on the stack's signals: the first outcome counts. */
struct Wait {
    OneShot done;
    QString error;

    void succeed() { done.fire(); }
    void fail(const QString &text)
    {
        if (done.hasFired())
            return;
        error = text;
        done.fire();
    }
    /** Throws the failure after the wait ended. */
    void check() const
    {
        if (!error.isEmpty())
            throw BleError(error);
    }
    void limitTo(std::chrono::milliseconds timeout, const QString &what)
    {
        QTimer::singleShot(timeout, &done, [this, what] { fail(what + u" timed out"_s); });
    }
};

QString serviceErrorText(QLowEnergyService::ServiceError error)
{
    switch (error) {
    case QLowEnergyService::NoError:
        return {};
    case QLowEnergyService::OperationError:
        return u"The service is not ready for the operation (not connected or not discovered)"_s;
    case QLowEnergyService::CharacteristicWriteError:
        return u"The characteristic could not be written"_s;
    case QLowEnergyService::DescriptorWriteError:
        return u"The descriptor could not be written"_s;
    case QLowEnergyService::CharacteristicReadError:
        return u"The characteristic could not be read"_s;
    case QLowEnergyService::DescriptorReadError:
        return u"The descriptor could not be read"_s;
    case QLowEnergyService::UnknownError:
        break;
    }
    return u"Unknown service error"_s;
}

QString uuidText(const QBluetoothUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

/** A characteristic of a QtBleDevice. It is bound again to the fresh service object after each
 *  discovery, so a subscription to it outlives a reconnection. */
class QtBleCharacteristic final : public BleCharacteristic {
public:
    explicit QtBleCharacteristic(QString uuid) : m_uuid(std::move(uuid)) {}

    void bind(QLowEnergyService *service, const QLowEnergyCharacteristic &characteristic)
    {
        QObject::disconnect(m_changed);
        m_service = service;
        m_characteristic = characteristic;
        m_changed = QObject::connect(
            service, &QLowEnergyService::characteristicChanged, this,
            [this](const QLowEnergyCharacteristic &changed, const QByteArray &value) {
                if (changed == m_characteristic)
                    Q_EMIT valueReceived(value);
            });
    }

    QString uuid() const override { return m_uuid; }

    BleCharacteristicProperties properties() const override
    {
        const auto flags = m_characteristic.properties();
        return {.write = flags.testFlag(QLowEnergyCharacteristic::Write),
                .writeWithoutResponse = flags.testFlag(QLowEnergyCharacteristic::WriteNoResponse),
                .notify = flags.testFlag(QLowEnergyCharacteristic::Notify),
                .indicate = flags.testFlag(QLowEnergyCharacteristic::Indicate)};
    }

    bool isNotifying() const override
    {
        const QLowEnergyDescriptor config = m_characteristic.clientCharacteristicConfiguration();
        if (!config.isValid())
            return false;
        const QByteArray value = config.value();
        return std::any_of(value.begin(), value.end(), [](char byte) { return byte != 0; });
    }

    QCoro::Task<> enableNotifications() override
    {
        QLowEnergyService *service = readyService();
        const QLowEnergyDescriptor config = m_characteristic.clientCharacteristicConfiguration();
        if (!config.isValid())
            throw BleError(u"The characteristic has no client characteristic configuration"_s);
        const QByteArray value = properties().notify ? QLowEnergyCharacteristic::CCCDEnableNotification
                                                     : QLowEnergyCharacteristic::CCCDEnableIndication;
        auto wait = std::make_shared<Wait>();
        Wait *w = wait.get();
        QObject::connect(service, &QLowEnergyService::descriptorWritten, &w->done,
                         [w, config](const QLowEnergyDescriptor &written) {
                             if (written == config)
                                 w->succeed();
                         });
        QObject::connect(service, &QLowEnergyService::errorOccurred, &w->done,
                         [w](QLowEnergyService::ServiceError error) { w->fail(serviceErrorText(error)); });
        QObject::connect(service, &QObject::destroyed, &w->done, [w] { w->fail(u"The device was disconnected"_s); });
        w->limitTo(kRequestTimeout, u"Switching notifications on"_s);
        service->writeDescriptor(config, value);
        co_await w->done.wait();
        wait->check();
    }

    QCoro::Task<> write(QByteArray value, bool withoutResponse) override
    {
        QLowEnergyService *service = readyService();
        auto wait = std::make_shared<Wait>();
        Wait *w = wait.get();
        QObject::connect(service, &QLowEnergyService::errorOccurred, &w->done,
                         [w](QLowEnergyService::ServiceError error) { w->fail(serviceErrorText(error)); });
        if (!withoutResponse) {
            QObject::connect(service, &QLowEnergyService::characteristicWritten, &w->done,
                             [w, c = m_characteristic](const QLowEnergyCharacteristic &written) {
                                 if (written == c)
                                     w->succeed();
                             });
            QObject::connect(service, &QObject::destroyed, &w->done,
                             [w] { w->fail(u"The device was disconnected"_s); });
            w->limitTo(kRequestTimeout, u"The write"_s);
        }
        service->writeCharacteristic(m_characteristic, value,
                                     withoutResponse ? QLowEnergyService::WriteWithoutResponse
                                                     : QLowEnergyService::WriteWithResponse);
        // The stack does not reliably confirm writes without response: such a write is done once it
        // was taken without an error.
        if (withoutResponse)
            w->succeed();
        co_await w->done.wait();
        wait->check();
    }

private:
    QLowEnergyService *readyService() const
    {
        if (m_service.isNull() || m_service->state() != QLowEnergyService::RemoteServiceDiscovered)
            throw BleError(u"The device is not connected"_s);
        return m_service.data();
    }

    QString m_uuid;
    QPointer<QLowEnergyService> m_service;
    QLowEnergyCharacteristic m_characteristic;
    QMetaObject::Connection m_changed;
};

/** A device seen by the scanner, reached through a QLowEnergyController made for each connection. */
class QtBleDevice final : public BleDevice {
public:
    explicit QtBleDevice(const QBluetoothDeviceInfo &info) : m_info(info) {}
    ~QtBleDevice() override { dropController(); }

    void setInfo(const QBluetoothDeviceInfo &info) { m_info = info; }

    QString platformName() const override { return m_info.name(); }

    QString remoteId() const override { return remoteIdOf(m_info); }

    static QString remoteIdOf(const QBluetoothDeviceInfo &info)
    {
        return info.address().isNull() ? uuidText(info.deviceUuid()) : info.address().toString();
    }

    QCoro::Task<> connectToDevice() override
    {
        dropController();
        m_controller = QLowEnergyController::createCentral(m_info, this);
        QLowEnergyController *controller = m_controller;
        auto wait = std::make_shared<Wait>();
        Wait *w = wait.get();
        QObject::connect(controller, &QLowEnergyController::connected, &w->done, [w] { w->succeed(); });
        watchFailures(controller, w);
        w->limitTo(kConnectTimeout, u"The connection"_s);
        controller->connectToDevice();
        co_await w->done.wait();
        if (!wait->error.isEmpty() && controller == m_controller)
            dropController();
        wait->check();
    }

    void disconnectFromDevice() override
    {
        if (m_controller)
            m_controller->disconnectFromDevice();
    }

    QCoro::Task<QList<BleService>> discoverServices() override
    {
        if (!m_controller || m_controller->state() == QLowEnergyController::UnconnectedState)
            throw BleError(u"The device is not connected"_s);
        QPointer<QLowEnergyController> controller = m_controller.data();
        {
            auto wait = std::make_shared<Wait>();
            Wait *w = wait.get();
            QObject::connect(controller, &QLowEnergyController::discoveryFinished, &w->done, [w] { w->succeed(); });
            watchFailures(controller, w);
            w->limitTo(kDiscoveryTimeout, u"The service discovery"_s);
            controller->discoverServices();
            co_await w->done.wait();
            wait->check();
        }
        QList<BleService> services;
        for (const QBluetoothUuid &serviceUuid : controller->services()) {
            if (!controller)
                throw BleError(u"The device was disconnected"_s);
            QLowEnergyService *service = controller->createServiceObject(serviceUuid, controller);
            if (service == nullptr)
                continue;
            auto wait = std::make_shared<Wait>();
            Wait *w = wait.get();
            QObject::connect(service, &QLowEnergyService::stateChanged, &w->done,
                             [w](QLowEnergyService::ServiceState state) {
                                 if (state == QLowEnergyService::RemoteServiceDiscovered)
                                     w->succeed();
                             });
            QObject::connect(service, &QLowEnergyService::errorOccurred, &w->done,
                             [w](QLowEnergyService::ServiceError error) { w->fail(serviceErrorText(error)); });
            QObject::connect(service, &QObject::destroyed, &w->done,
                             [w] { w->fail(u"The device was disconnected"_s); });
            w->limitTo(kDiscoveryTimeout, u"The service discovery"_s);
            service->discoverDetails(QLowEnergyService::FullDiscovery);
            co_await w->done.wait();
            wait->check();

            BleService found{.uuid = uuidText(serviceUuid), .characteristics = {}};
            const QList<QLowEnergyCharacteristic> characteristics = service->characteristics();
            for (qsizetype i = 0; i < characteristics.size(); ++i) {
                const QLowEnergyCharacteristic &characteristic = characteristics[i];
                // Keyed by place as well, since one service may hold a UUID twice.
                const QString key = u"%1/%2/%3"_s.arg(found.uuid, uuidText(characteristic.uuid())).arg(i);
                std::shared_ptr<QtBleCharacteristic> &known = m_characteristics[key];
                if (!known)
                    known = std::make_shared<QtBleCharacteristic>(uuidText(characteristic.uuid()));
                known->bind(service, characteristic);
                found.characteristics.append(known);
            }
            services.append(std::move(found));
        }
        co_return services;
    }

private:
    static void watchFailures(QLowEnergyController *controller, Wait *w)
    {
        QObject::connect(controller, &QLowEnergyController::errorOccurred, &w->done,
                         [w, controller] { w->fail(controller->errorString()); });
        QObject::connect(controller, &QLowEnergyController::disconnected, &w->done,
                         [w] { w->fail(u"The device disconnected"_s); });
        QObject::connect(controller, &QObject::destroyed, &w->done,
                         [w] { w->fail(u"The device was disconnected"_s); });
    }

    void dropController()
    {
        if (!m_controller)
            return;
        QLowEnergyController *old = m_controller;
        m_controller = nullptr;
        old->disconnectFromDevice();
        old->deleteLater();
    }

    QBluetoothDeviceInfo m_info;
    QPointer<QLowEnergyController> m_controller;
    QHash<QString, std::shared_ptr<QtBleCharacteristic>> m_characteristics;
};

/** The scanner over QBluetoothDeviceDiscoveryAgent; it keeps one device object per remote
 *  identifier for the whole run. */
class QtBleScanner final : public BleScanner {
public:
    void startScan(std::chrono::milliseconds timeout) override
    {
        QBluetoothDeviceDiscoveryAgent *agent = this->agent();
        if (agent->isActive())
            agent->stop();
        publishResults({});
        agent->setLowEnergyDiscoveryTimeout(int(timeout.count()));
        // Without an adapter the agent reports its error from within start().
        agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    }

    void stopScan() override
    {
        if (m_agent != nullptr && m_agent->isActive())
            m_agent->stop();
    }

    bool isScanning() const override { return m_agent != nullptr && m_agent->isActive(); }

private:
    QBluetoothDeviceDiscoveryAgent *agent()
    {
        if (m_agent != nullptr)
            return m_agent;
        m_agent = new QBluetoothDeviceDiscoveryAgent(this);
        QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                         [this](const QBluetoothDeviceInfo &info) { found(info); });
        QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
                         [this](const QBluetoothDeviceInfo &info) { found(info); });
        QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
                         [this] { publishError(m_agent->errorString()); });
        return m_agent;
    }

    void found(const QBluetoothDeviceInfo &info)
    {
        if (!info.coreConfigurations().testFlag(QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
            return;
        std::shared_ptr<QtBleDevice> &device = m_devices[QtBleDevice::remoteIdOf(info)];
        if (device)
            device->setInfo(info);
        else
            device = std::make_shared<QtBleDevice>(info);
        QList<std::shared_ptr<BleDevice>> list = results();
        if (!list.contains(device))
            list.append(device);
        publishResults(std::move(list));
    }

    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
    QHash<QString, std::shared_ptr<QtBleDevice>> m_devices;
};

} // namespace

std::shared_ptr<BleScanner> makeSystemBleScanner()
{
    return std::make_shared<QtBleScanner>();
}

} // namespace velumo
