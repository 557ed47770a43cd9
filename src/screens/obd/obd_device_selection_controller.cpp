/*
 * Turns the scanner's results and failures into one comparable state value that a view can draw.
 * Both arrive as signals, and each builds a whole new state, which setState announces only when it
 * differs from the current one. The scanner is shared with its owner, so choosing a device stops
 * the scan for both.
 */
#include "screens/obd/obd_device_selection_controller.h"

#include "obd/obd_ble_manager.h"

#include <utility>

namespace velumo {

using namespace Qt::StringLiterals;

QString obdDeviceTitle(const BleDevice &device)
{
    const QString name = device.platformName();
    return name.isEmpty() ? u"Unbekanntes Gerät ("_s + device.remoteId() + u')' : name;
}

QString ObdDeviceSelectionState::message() const
{
    if (!error.isEmpty())
        return ObdSelectionTexts::errorPrefix + error;
    return rows.isEmpty() ? ObdSelectionTexts::noDevices : QString();
}

ObdDeviceSelectionController::ObdDeviceSelectionController(std::shared_ptr<BleScanner> scanner, QObject *parent)
    : QObject(parent), m_scanner(std::move(scanner))
{
    connect(m_scanner.get(), &BleScanner::resultsChanged, this, &ObdDeviceSelectionController::takeResults);
    connect(m_scanner.get(), &BleScanner::scanFailed, this, [this](const QString &error) {
        // Starts from the current state, so the rows stay beside the error. The next takeResults
        // begins with an empty state and thereby clears the error again.
        ObdDeviceSelectionState next = m_state;
        next.error = error.isEmpty() ? u"Unknown error"_s : error;
        setState(std::move(next));
    });
    // The scanner's latest results show until the new scan delivers its own.
    takeResults();
    // Must follow takeResults, which would wipe the error. It is set without a signal, as nobody
    // can be connected during construction.
    if (!m_scanner->lastError().isEmpty())
        m_state.error = m_scanner->lastError();
}

void ObdDeviceSelectionController::startScan()
{
    obdStartScan(*m_scanner);
}

std::shared_ptr<BleDevice> ObdDeviceSelectionController::choose(const QString &remoteId)
{
    for (const std::shared_ptr<BleDevice> &device : m_scanner->results()) {
        if (device->remoteId() == remoteId) {
            m_scanner->stopScan();
            return device;
        }
    }
    return {};
}

void ObdDeviceSelectionController::takeResults()
{
    ObdDeviceSelectionState next;
    for (const std::shared_ptr<BleDevice> &device : m_scanner->results())
        next.rows.append({device->remoteId(), obdDeviceTitle(*device)});
    setState(std::move(next));
}

void ObdDeviceSelectionController::setState(ObdDeviceSelectionState next)
{
    if (next == m_state)
        return;
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

} // namespace velumo
