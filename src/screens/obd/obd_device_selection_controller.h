#pragma once

#include "platform/ble.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace velumo {

/** The selection screen's fixed texts (German in every interface language). */
namespace ObdSelectionTexts {
inline const QString title = QStringLiteral("Suche OBD Adapter...");
inline const QString noDevices = QStringLiteral("Keine Geräte gefunden.");
inline const QString connect = QStringLiteral("Verbinden");
inline const QString errorPrefix = QStringLiteral("Error: ");
} // namespace ObdSelectionTexts

/** The title of a device's row: its advertised name, or "Unbekanntes Gerät (<remote id>)" when it
 *  has none. */
[[nodiscard]] QString obdDeviceTitle(const BleDevice &device);

/** One row of the list: what it shows and the device it stands for. */
struct ObdDeviceRow {
    QString remoteId;
    QString title;
    bool operator==(const ObdDeviceRow &) const = default;
};

/** What the selection screen shows, as plain data: the scan's failure, or its current results in
 *  their order (none yet, or an empty list, shows the "no devices" text). */
struct ObdDeviceSelectionState {
    QList<ObdDeviceRow> rows;
    QString error; ///< the scan's failure; set: shown instead of the list
    bool operator==(const ObdDeviceSelectionState &) const = default;

    /** The centred text shown instead of the list; empty when the list is shown. */
    [[nodiscard]] QString message() const;
};

/** The adapter selection's actions and state, without any widget. It keeps nothing of its own: the
 *  state follows the scanner's current results and failure. */
class ObdDeviceSelectionController : public QObject {
    Q_OBJECT
public:
    explicit ObdDeviceSelectionController(std::shared_ptr<BleScanner> scanner, QObject *parent = nullptr);

    [[nodiscard]] const ObdDeviceSelectionState &state() const { return m_state; }

    /** The screen opened, or its refresh button was pressed: a new scan starts (a running one is
     *  stopped first). */
    void startScan();
    /** "Verbinden" on the row of that device: starts stopping the scan and gives the device; none
     *  when the device is no longer among the results. */
    [[nodiscard]] std::shared_ptr<BleDevice> choose(const QString &remoteId);

Q_SIGNALS:
    void stateChanged();

private:
    void setState(ObdDeviceSelectionState next);
    void takeResults();

    std::shared_ptr<BleScanner> m_scanner;
    ObdDeviceSelectionState m_state;
};

} // namespace velumo
