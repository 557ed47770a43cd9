#pragma once

#include "screens/car/car_consumption_controller.h"
#include "ui/screen_frame.h"

#include <array>
#include <functional>

class QLabel;
class QScrollArea;

namespace velumo {

class AppTextField;
class ConsumptionSpeedChart;
class IconButton;

/** The consumption screen "Consumption chart" of one car: the chart of its current configuration
 *  with the measurements and their fitted curve, the five fields of the constants and the elevation
 *  factor, and the buttons fit, redraw and save (see CarConsumptionController). Opened with
 *  `navigateWithScaleTransition`; it closes itself. */
class CarConsumptionScreen : public BackgroundPage, public CarConsumptionView {
    Q_OBJECT
public:
    CarConsumptionScreen(const CarData &car, std::function<void()> onClose, QWidget *parent = nullptr);
    ~CarConsumptionScreen() override;

    [[nodiscard]] CarConsumptionController &controller() { return *m_controller; }
    [[nodiscard]] AppBar *appBar() const { return m_appBar; }
    [[nodiscard]] ConsumptionSpeedChart *chart() const { return m_chart; }
    [[nodiscard]] AppTextField *fieldWidget(ConsumptionField field) const { return m_fields[std::size_t(field)]; }
    [[nodiscard]] IconButton *fitButton() const { return m_fit; }
    [[nodiscard]] IconButton *refreshButton() const { return m_refresh; }
    [[nodiscard]] IconButton *saveButton() const { return m_save; }

    // CarConsumptionView
    [[nodiscard]] bool isShown() const override { return !m_closed; }
    void close() override;
    QCoro::Task<> showMessage(QString title, QString text) override;
    QCoro::Task<bool> showFitReport(QString title, QString text, bool offerSave) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void render();
    void applyScale();

    CarConsumptionController *m_controller;
    AppBar *m_appBar = nullptr;
    RoundedCard *m_card = nullptr;
    ConsumptionSpeedChart *m_chart = nullptr;
    std::array<AppTextField *, kConsumptionFieldCount> m_fields{};
    IconButton *m_fit = nullptr;
    IconButton *m_refresh = nullptr;
    IconButton *m_save = nullptr;
    bool m_closed = false;
};

} // namespace velumo
