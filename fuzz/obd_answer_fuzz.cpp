// The OBD adapter's answers on any bytes, as they arrive from a Bluetooth LE peer: the bytes are
// one notification of the adapter's characteristic, read by the OBD link of an "MG" connection (its
// own answers and the "BMW" ones are parsed). Every state of charge it publishes is a finite number.

#include "fuzz_support.h"

#include "obd/obd_ble_manager.h"
#include "platform/log.h"

#include <qcoro/qcorotask.h>

#include <spdlog/spdlog.h>

#include <cmath>

using namespace velumo;
using namespace Qt::StringLiterals;

namespace {

/** The adapter's one characteristic: written to, and notifying its answers. */
class AdapterCharacteristic final : public BleCharacteristic {
public:
    QString uuid() const override { return u"0000fff1-0000-1000-8000-00805f9b34fb"_s; }
    BleCharacteristicProperties properties() const override { return {true, false, true, false}; }
    bool isNotifying() const override { return m_notifying; }
    QCoro::Task<> enableNotifications() override
    {
        m_notifying = true;
        co_return;
    }
    QCoro::Task<> write(QByteArray, bool) override { co_return; }
    void deliver(const QByteArray &value) { Q_EMIT valueReceived(value); }

private:
    bool m_notifying = false;
};

class Adapter final : public BleDevice {
public:
    std::shared_ptr<AdapterCharacteristic> characteristic = std::make_shared<AdapterCharacteristic>();
    QString platformName() const override { return u"OBDII"_s; }
    QString remoteId() const override { return u"00:11:22:33:44:55"_s; }
    QCoro::Task<> connectToDevice() override { co_return; }
    void disconnectFromDevice() override {}
    QCoro::Task<QList<BleService>> discoverServices() override
    {
        BleService service;
        service.uuid = u"0000fff0-0000-1000-8000-00805f9b34fb"_s;
        service.characteristics.append(characteristic);
        QList<BleService> services;
        services.append(service);
        co_return services;
    }
};

class NoScanner final : public BleScanner {
public:
    void startScan(std::chrono::milliseconds) override {}
    void stopScan() override {}
    bool isScanning() const override { return false; }
};

QCoro::Task<> noWait(std::chrono::milliseconds)
{
    co_return;
}

std::shared_ptr<Adapter> &adapter()
{
    static std::shared_ptr<Adapter> instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureCoreApplication();
    appLogger()->set_level(spdlog::level::off);
    static ObdBleManager *manager = new ObdBleManager(std::make_shared<NoScanner>(), noWait);
    adapter() = std::make_shared<Adapter>();
    QCoro::waitFor(manager->connect(adapter()));
    QCoro::waitFor(manager->requestSoc(u"MG"_s));
    fuzz::require(manager->writeCharacteristic() != nullptr, "the OBD link connects to the adapter");
    QObject::connect(manager, &ObdBleManager::socStream, [](double socPercent) {
        fuzz::require(std::isfinite(socPercent), "a state of charge read is a finite number");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    adapter()->characteristic->deliver(fuzz::inputView(data, size).toByteArray());
    return 0;
}
