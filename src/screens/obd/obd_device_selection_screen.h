#pragma once

#include "screens/obd/obd_device_selection_controller.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;
class QListView;
class QStackedWidget;

namespace velumo {

class IconButton;
class ObdDeviceDelegate;
class ObdDeviceListModel;

/** Lists the Bluetooth LE devices in reach so that the user can pick the OBD adapter: an app bar
 *  with the back button, the title "Suche OBD Adapter..." and a refresh button that scans again;
 *  under it the scan's failure, "Keine Geräte gefunden.", or one row per device with its button
 *  "Verbinden". The screen starts a scan when it is made. It closes with the chosen device
 *  (`std::shared_ptr<BleDevice>` in the QVariant) or, left by the back button or Escape, with
 *  nothing. */
class ObdDeviceSelectionScreen : public QWidget {
    Q_OBJECT
public:
    explicit ObdDeviceSelectionScreen(std::shared_ptr<BleScanner> scanner, QWidget *parent = nullptr);
    ~ObdDeviceSelectionScreen() override;

    [[nodiscard]] ObdDeviceSelectionController &controller() { return *m_controller; }
    [[nodiscard]] IconButton *backButton() const { return m_back; }
    [[nodiscard]] IconButton *refreshButton() const { return m_refresh; }
    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    /** The centred text shown instead of the list, when it is shown. */
    [[nodiscard]] QLabel *messageLabel() const { return m_message; }
    [[nodiscard]] QListView *deviceList() const { return m_list; }
    [[nodiscard]] ObdDeviceDelegate *deviceDelegate() const { return m_delegate; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void applyScale();
    void choose(const QString &remoteId);
    void leave();

    ObdDeviceSelectionController *m_controller;
    ObdDeviceListModel *m_model;
    ObdDeviceDelegate *m_delegate;
    QWidget *m_appBar = nullptr;
    IconButton *m_back = nullptr;
    IconButton *m_refresh = nullptr;
    QLabel *m_title = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_message = nullptr;
    QListView *m_list = nullptr;
    bool m_closed = false;
};

/** Opens the selection over `context` with the scale transition and, when the user picked a device,
 *  logs "User selected: <name>" and starts connecting `globalData().obdBleManager` to it without
 *  waiting (a failing connection ends as an uncaught error, after the link's own log line). */
QCoro::Task<> obdSelectAndConnect(QWidget *context);

} // namespace velumo
