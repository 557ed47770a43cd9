// The Bluetooth feature module: QtBluetooth behind the plain interface of bluetooth_module.h.
#include "platform/bluetooth_module.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace velumo::bluetooth {

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Waits of the platform's stack that never answer (a device out of reach, a stack that lost the
// adapter) end with an error instead of holding the caller.
constexpr auto kConnectTimeout = 20s;
// Applies to the listing of the services and then anew to each service. A device with three
// services may thus take up to 20 + 3 * 20 = 80 s before its discovery fails or ends.
constexpr auto kDiscoveryTimeout = 20s;
// For one descriptor write or one write with response.
constexpr auto kRequestTimeout = 10s;

/** The end of one operation: the first outcome counts and is handed on; then it goes, and with it
 *  every connection made with it as the context. Each operation limits its wait, so each outcome
 *  comes. */
class Outcome final : public QObject {
public:
    // Created with new and without a parent: it deletes itself after the first outcome, so nobody
    // else may delete it.
    explicit Outcome(Done done) : m_done(std::move(done)) {}

    void succeed() { finish(QString()); }
    void fail(const QString &text) { finish(text); }
    void limitTo(std::chrono::milliseconds timeout, const QString &what)
    {
        // The outcome is the timer's context, so a timer still running when the operation ends
        // early is dropped with it.
        QTimer::singleShot(timeout, this, [this, what] { fail(what + u" timed out"_s); });
    }

private:
    void finish(const QString &error)
    {
        // Deletion happens later in the event loop, and signals may still arrive until then. The
        // emptied callback makes them count for nothing.
        if (!m_done)
            return;
        // Taken out before it is called, so an outcome that arrives from within the callback finds
        // nothing to call. The local copy keeps the function alive while it runs.
        const Done done = std::exchange(m_done, nullptr);
        // Deferred, because finish() usually runs inside a signal connected to this very object.
        deleteLater();
        done(error);
    }

    Done m_done;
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
        // Leaves the switch for the general text below, which also serves a value without a case
        // of its own.
        break;
    }
    return u"Unknown service error"_s;
}

QString uuidText(const QBluetoothUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

/** A characteristic of a QtDevice. It is bound again to the fresh service object after each
 *  discovery, so a subscription to it outlives a reconnection. */
class QtCharacteristic final : public Characteristic {
public:
    explicit QtCharacteristic(QString uuid) : m_uuid(std::move(uuid)) {}
    // The connection's context is the service, which may live longer than this object, and its
    // lambda uses this object.
    ~QtCharacteristic() override { QObject::disconnect(m_changed); }

    // Moves the characteristic to another service object. onValue is left untouched, so whoever
    // listens goes on receiving values after a reconnection.
    void bind(QLowEnergyService *service, const QLowEnergyCharacteristic &characteristic)
    {
        // Ends the delivery from the previous service object; otherwise binding twice to a living
        // service would hand on each value twice.
        QObject::disconnect(m_changed);
        m_service = service;
        m_characteristic = characteristic;
        m_changed = QObject::connect(
            service, &QLowEnergyService::characteristicChanged, service,
            [this](const QLowEnergyCharacteristic &changed, const QByteArray &value) {
                // The signal belongs to the service and reports the changes of its other
                // characteristics as well.
                if (changed != m_characteristic)
                    return;
                // Called through a copy, so a listener that replaces or clears onValue does not
                // destroy the function it is running in.
                if (const auto callback = onValue)
                    callback(value);
            });
    }

    QString uuid() const override { return m_uuid; }

    CharacteristicFlags flags() const override
    {
        const auto flags = m_characteristic.properties();
        return {.write = flags.testFlag(QLowEnergyCharacteristic::Write),
                .writeWithoutResponse = flags.testFlag(QLowEnergyCharacteristic::WriteNoResponse),
                .notify = flags.testFlag(QLowEnergyCharacteristic::Notify),
                .indicate = flags.testFlag(QLowEnergyCharacteristic::Indicate)};
    }

    // Reads the descriptor value held by Qt and does not ask the device. One byte that is not zero
    // is enough: 01 00 and 02 00 count as on, 00 00 and an empty value as off.
    bool isNotifying() const override
    {
        const QLowEnergyDescriptor config = m_characteristic.clientCharacteristicConfiguration();
        if (!config.isValid())
            return false;
        const QByteArray value = config.value();
        return std::any_of(value.begin(), value.end(), [](char byte) { return byte != 0; });
    }

    // Ends when the device confirms the descriptor write, or with an error, a lost service or the
    // time limit. Early refusals call `done` before this method returns, so callers must be ready
    // for the answer during the call.
    void enableNotifications(Done done) override
    {
        QLowEnergyService *service = readyService();
        if (service == nullptr) {
            done(u"The device is not connected"_s);
            return;
        }
        const QLowEnergyDescriptor config = m_characteristic.clientCharacteristicConfiguration();
        if (!config.isValid()) {
            done(u"The characteristic has no client characteristic configuration"_s);
            return;
        }
        // A characteristic that offers both gets notifications; indications are chosen when notify
        // is missing.
        const QByteArray value = flags().notify ? QLowEnergyCharacteristic::CCCDEnableNotification
                                                : QLowEnergyCharacteristic::CCCDEnableIndication;
        auto *outcome = new Outcome(std::move(done));
        QObject::connect(service, &QLowEnergyService::descriptorWritten, outcome,
                         [outcome, config](const QLowEnergyDescriptor &written) {
                             // Other descriptors of the same service may be written meanwhile, and
                             // their confirmation must not end this wait.
                             if (written == config)
                                 outcome->succeed();
                         });
        // The error does not say which characteristic it concerns, so an error of the service ends
        // this operation whatever caused it.
        QObject::connect(service, &QLowEnergyService::errorOccurred, outcome,
                         [outcome](QLowEnergyService::ServiceError error) { outcome->fail(serviceErrorText(error)); });
        QObject::connect(service, &QObject::destroyed, outcome,
                         [outcome] { outcome->fail(u"The device was disconnected"_s); });
        outcome->limitTo(kRequestTimeout, u"Switching notifications on"_s);
        // Comes after the connections, so that an error reported from within the call is caught.
        service->writeDescriptor(config, value);
    }

    // With a response it waits for the confirmation of this characteristic. Without one it is
    // decided before the method returns.
    void write(const QByteArray &value, bool withoutResponse, Done done) override
    {
        QLowEnergyService *service = readyService();
        if (service == nullptr) {
            done(u"The device is not connected"_s);
            return;
        }
        auto *outcome = new Outcome(std::move(done));
        QObject::connect(service, &QLowEnergyService::errorOccurred, outcome,
                         [outcome](QLowEnergyService::ServiceError error) { outcome->fail(serviceErrorText(error)); });
        if (!withoutResponse) {
            QObject::connect(service, &QLowEnergyService::characteristicWritten, outcome,
                             [outcome, c = m_characteristic](const QLowEnergyCharacteristic &written) {
                                 if (written == c)
                                     outcome->succeed();
                             });
            QObject::connect(service, &QObject::destroyed, outcome,
                             [outcome] { outcome->fail(u"The device was disconnected"_s); });
            outcome->limitTo(kRequestTimeout, u"The write"_s);
        }
        // An error raised inside this call ends the outcome first, and the succeed() below then
        // does nothing. The outcome is still valid there because its deletion is deferred.
        service->writeCharacteristic(m_characteristic, value,
                                     withoutResponse ? QLowEnergyService::WriteWithoutResponse
                                                     : QLowEnergyService::WriteWithResponse);
        // The stack does not reliably confirm writes without response: such a write is done once it
        // was taken without an error.
        if (withoutResponse)
            outcome->succeed();
    }

private:
    // Gives the service only while its details are discovered; a null result covers a device never
    // connected, a service object already destroyed and a lost connection alike.
    QLowEnergyService *readyService() const
    {
        if (m_service.isNull() || m_service->state() != QLowEnergyService::RemoteServiceDiscovered)
            return nullptr;
        return m_service.data();
    }

    QString m_uuid;
    // The service object belongs to its controller and is destroyed with it; the pointer then
    // becomes null by itself.
    QPointer<QLowEnergyService> m_service;
    QLowEnergyCharacteristic m_characteristic;
    QMetaObject::Connection m_changed;
};

/** A device seen by the scanner, reached through a QLowEnergyController made for each connection. */
class QtDevice final : public Device, public std::enable_shared_from_this<QtDevice> {
public:
    explicit QtDevice(const QBluetoothDeviceInfo &info) : m_info(info) {}
    ~QtDevice() override { dropController(); }

    // Refreshes name and address data for a device seen again. A controller that already exists
    // keeps the info it was created with.
    void setInfo(const QBluetoothDeviceInfo &info) { m_info = info; }

    QString name() const override { return m_info.name(); }

    QString remoteId() const override { return remoteIdOf(m_info); }

    // Falls back to the device's UUID where the platform does not tell the address. The scanner
    // uses the same text as its key, so it must stay the same for one device.
    static QString remoteIdOf(const QBluetoothDeviceInfo &info)
    {
        return info.address().isNull() ? uuidText(info.deviceUuid()) : info.address().toString();
    }

    void connectToDevice(Done done) override
    {
        // One controller per device: a connection still open or in progress is given up first, and
        // operations waiting on its controller end with an error.
        dropController();
        // Has no parent, so dropController() is what deletes it.
        m_controller = QLowEnergyController::createCentral(m_info);
        QLowEnergyController *controller = m_controller;
        // Weak, so that a pending connection does not keep the device alive; the outcome is
        // reported to the caller even when the device has gone.
        const std::weak_ptr<QtDevice> self = weak_from_this();
        auto *outcome = new Outcome([self, controller, done = std::move(done)](const QString &error) {
            // A failed connection leaves no controller behind.
            const std::shared_ptr<QtDevice> device = self.lock();
            // The failure may belong to an older attempt. If a second connectToDevice has already
            // replaced the controller, the late failure of the first one must leave the new
            // controller alone.
            if (!error.isEmpty() && device && controller == device->m_controller)
                device->dropController();
            // Called after the clean-up, so the caller may connect again from within the callback.
            done(error);
        });
        QObject::connect(controller, &QLowEnergyController::connected, outcome, [outcome] { outcome->succeed(); });
        watchFailures(controller, outcome);
        outcome->limitTo(kConnectTimeout, u"The connection"_s);
        controller->connectToDevice();
    }

    void disconnectFromDevice() override
    {
        // The controller stays in place until the next connection or the end of the device; once
        // it is unconnected, discoverServices refuses to use it.
        if (m_controller)
            m_controller->disconnectFromDevice();
    }

    // Works in two phases: the controller first lists the UUIDs of the services, then
    // discoverNext() fetches the details of each. `done` gets either all that was found or an
    // empty list with an error.
    void discoverServices(std::function<void(const QList<Service> &, const QString &)> done) override
    {
        if (!m_controller || m_controller->state() == QLowEnergyController::UnconnectedState) {
            done({}, u"The device is not connected"_s);
            return;
        }
        // Shared by the callbacks of all the steps, so it lives exactly as long as one of them is
        // still to come.
        auto discovery = std::make_shared<Discovery>();
        discovery->device = weak_from_this();
        discovery->controller = m_controller.data();
        discovery->done = std::move(done);
        QLowEnergyController *controller = m_controller;
        auto *outcome = new Outcome([discovery](const QString &error) {
            if (!error.isEmpty()) {
                discovery->finish(error);
                return;
            }
            if (discovery->controller)
                discovery->uuids = discovery->controller->services();
            discoverNext(discovery);
        });
        QObject::connect(controller, &QLowEnergyController::discoveryFinished, outcome, [outcome] { outcome->succeed(); });
        watchFailures(controller, outcome);
        outcome->limitTo(kDiscoveryTimeout, u"The service discovery"_s);
        controller->discoverServices();
    }

private:
    /** One discovery of the services, one service after the other. */
    struct Discovery {
        // Weak, as the discovery must not keep a device alive that its owner has let go.
        std::weak_ptr<QtDevice> device;
        QPointer<QLowEnergyController> controller;
        QList<QBluetoothUuid> uuids;
        // Index of the service to ask next; discoverNext() moves it on before using the service,
        // so one that is skipped is not tried again.
        qsizetype next = 0;
        QList<Service> found;
        std::function<void(const QList<Service> &, const QString &)> done;

        // Calls back at most once. Services found before an error are discarded: with two
        // described and the third failing, the caller gets an empty list and the error.
        void finish(const QString &error)
        {
            const auto callback = std::exchange(done, nullptr);
            if (callback)
                callback(error.isEmpty() ? found : QList<Service>(), error);
        }
    };

    // Starts one service and is called again from its outcome, so at most one service of this
    // discovery is in progress. With two UUIDs `next` goes 0, 1, 2 and the third call finishes.
    static void discoverNext(const std::shared_ptr<Discovery> &discovery)
    {
        if (discovery->next >= discovery->uuids.size()) {
            discovery->finish(QString());
            return;
        }
        const QBluetoothUuid serviceUuid = discovery->uuids[discovery->next++];
        // Read anew at each step, since the controller may have been dropped while the previous
        // service was answering.
        QLowEnergyController *controller = discovery->controller;
        if (controller == nullptr) {
            discovery->finish(u"The device was disconnected"_s);
            return;
        }
        // The controller is the parent, so dropping it destroys the service object, and that ends
        // a discovery still waiting for it.
        QLowEnergyService *service = controller->createServiceObject(serviceUuid, controller);
        // A service the controller can make no object for is left out of the result, and the
        // discovery goes on.
        if (service == nullptr) {
            discoverNext(discovery);
            return;
        }
        const QPointer<QLowEnergyService> guarded(service);
        auto *outcome = new Outcome([discovery, guarded, serviceUuid](const QString &error) {
            const std::shared_ptr<QtDevice> device = discovery->device.lock();
            // A success may arrive when the service or the device has just gone, and describe()
            // needs both.
            if (error.isEmpty() && (!guarded || !device)) {
                discovery->finish(u"The device was disconnected"_s);
                return;
            }
            if (!error.isEmpty()) {
                discovery->finish(error);
                return;
            }
            discovery->found.append(device->describe(guarded, serviceUuid));
            discoverNext(discovery);
        });
        QObject::connect(service, &QLowEnergyService::stateChanged, outcome,
                         [outcome](QLowEnergyService::ServiceState state) {
                             // The service also passes through states on the way there; these are
                             // ignored.
                             if (state == QLowEnergyService::RemoteServiceDiscovered)
                                 outcome->succeed();
                         });
        QObject::connect(service, &QLowEnergyService::errorOccurred, outcome,
                         [outcome](QLowEnergyService::ServiceError error) { outcome->fail(serviceErrorText(error)); });
        QObject::connect(service, &QObject::destroyed, outcome,
                         [outcome] { outcome->fail(u"The device was disconnected"_s); });
        outcome->limitTo(kDiscoveryTimeout, u"The service discovery"_s);
        service->discoverDetails(QLowEnergyService::FullDiscovery);
    }

    /** The discovered service with its characteristics, each bound to this service object. */
    Service describe(QLowEnergyService *service, const QBluetoothUuid &serviceUuid)
    {
        Service found{.uuid = uuidText(serviceUuid), .characteristics = {}};
        const QList<QLowEnergyCharacteristic> characteristics = service->characteristics();
        // The index becomes part of the key. If a service holds one UUID at places 0 and 2, the
        // keys end in /0 and /2 and lead to two separate objects.
        for (qsizetype i = 0; i < characteristics.size(); ++i) {
            const QLowEnergyCharacteristic &characteristic = characteristics[i];
            // Keyed by place as well, since one service may hold a UUID twice.
            const QString key = u"%1/%2/%3"_s.arg(found.uuid, uuidText(characteristic.uuid())).arg(i);
            // Finds the object of an earlier connection when service, UUID and place agree.
            // Handing out the same object is what lets a subscription go on after a reconnection.
            std::shared_ptr<QtCharacteristic> &known = m_characteristics[key];
            if (!known)
                known = std::make_shared<QtCharacteristic>(uuidText(characteristic.uuid()));
            known->bind(service, characteristic);
            found.characteristics.append(known);
        }
        return found;
    }

    // The failures that connecting and listing services have in common: an error, a disconnection
    // and the controller's destruction. The outcome is the context, so these connections end with
    // the operation.
    static void watchFailures(QLowEnergyController *controller, Outcome *outcome)
    {
        QObject::connect(controller, &QLowEnergyController::errorOccurred, outcome,
                         [outcome, controller] { outcome->fail(controller->errorString()); });
        QObject::connect(controller, &QLowEnergyController::disconnected, outcome,
                         [outcome] { outcome->fail(u"The device disconnected"_s); });
        QObject::connect(controller, &QObject::destroyed, outcome,
                         [outcome] { outcome->fail(u"The device was disconnected"_s); });
    }

    void dropController()
    {
        if (!m_controller)
            return;
        QLowEnergyController *old = m_controller;
        // Cleared before the disconnection, which may report back at once: the connection's
        // callback compares its controller with this member and must not drop the old one a second
        // time.
        m_controller = nullptr;
        old->disconnectFromDevice();
        // Deferred, because a failed connection leads here from within a signal of this
        // controller.
        old->deleteLater();
    }

    QBluetoothDeviceInfo m_info;
    QPointer<QLowEnergyController> m_controller;
    // Keeps the characteristics across connections; the keys are made in describe() from service,
    // UUID and place.
    QHash<QString, std::shared_ptr<QtCharacteristic>> m_characteristics;
};

/** The scanner over QBluetoothDeviceDiscoveryAgent; it keeps one device object per remote
 *  identifier for as long as it lives. */
class QtScanner final : public Scanner {
public:
    ~QtScanner() override
    {
        if (m_agent == nullptr)
            return;
        // The agent may be reporting right now: it goes once the event loop runs again.
        m_agent->disconnect();
        // Comes after the signals are disconnected, so stopping can no longer reach this object
        // through them.
        m_agent->stop();
        m_agent->deleteLater();
    }

    void start(int timeoutMs) override
    {
        QBluetoothDeviceDiscoveryAgent *agent = this->agent();
        // Has to be set before the start, as it limits the scan that is about to begin.
        agent->setLowEnergyDiscoveryTimeout(timeoutMs);
        // Without an adapter the agent reports its error from within start().
        agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    }

    void stop() override
    {
        // Tests the member instead of calling agent(), so stopping does not create an agent.
        if (m_agent != nullptr && m_agent->isActive())
            m_agent->stop();
    }

    bool isScanning() const override { return m_agent != nullptr && m_agent->isActive(); }

private:
    // Creates the agent when the first scan starts and connects it once; later scans use the same
    // one.
    QBluetoothDeviceDiscoveryAgent *agent()
    {
        if (m_agent != nullptr)
            return m_agent;
        m_agent = new QBluetoothDeviceDiscoveryAgent();
        QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, m_agent,
                         [this](const QBluetoothDeviceInfo &info) { found(info); });
        // An update takes the same path as a discovery, which refreshes the stored info and
        // reports the device again.
        QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, m_agent,
                         [this](const QBluetoothDeviceInfo &info) { found(info); });
        QObject::connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, m_agent, [this] {
            // A copy, for the same reason as with onValue: the listener may replace the callback
            // while it runs.
            if (const auto callback = onError)
                callback(m_agent->errorString());
        });
        return m_agent;
    }

    // Passes on devices that support Low Energy, and reuses the object of a known identifier so
    // that its characteristics and connection are kept.
    void found(const QBluetoothDeviceInfo &info)
    {
        if (!info.coreConfigurations().testFlag(QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
            return;
        std::shared_ptr<QtDevice> &device = m_devices[QtDevice::remoteIdOf(info)];
        if (device)
            device->setInfo(info);
        else
            device = std::make_shared<QtDevice>(info);
        // A copy of its own, because the callback may lead to another find that grows the hash,
        // and the reference into it would then no longer be valid.
        const std::shared_ptr<Device> shown = device;
        if (const auto callback = onFound)
            callback(shown);
    }

    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
    QHash<QString, std::shared_ptr<QtDevice>> m_devices;
};

} // namespace

} // namespace velumo::bluetooth

// C linkage keeps the exported name plain, so it can be looked up by text in the loaded library.
// The caller takes ownership of the new scanner.
extern "C" Q_DECL_EXPORT velumo::bluetooth::Scanner *velumoCreateBleScanner()
{
    return new velumo::bluetooth::QtScanner();
}
