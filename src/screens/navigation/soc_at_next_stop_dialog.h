#pragma once

#include "model/car_data.h"
#include "model/route_data.h"
#include "ui/app_dialog.h"

#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;

namespace velumo {

class IconButton;

/** The navigation screen's state-of-charge dialog: the car's state of charge with minus and plus (a
 *  tap 1, a long press 10; the value is not bounded), the next stop and the state of charge predicted
 *  there, and the distance of the leg to it. The steps change the car's `actualSOC` at once; the
 *  dialog ends only through its close button. */
class SocAtNextStopDialog : public AppDialog {
    Q_OBJECT
public:
    SocAtNextStopDialog(std::shared_ptr<CarData> car, std::shared_ptr<RouteData> route, QSize contentSize);

    /** Adds `delta` to the car's state of charge and shows the new figures. */
    void step(double delta);

    [[nodiscard]] IconButton *minusButton() const { return m_minus; }
    [[nodiscard]] IconButton *plusButton() const { return m_plus; }
    [[nodiscard]] QLabel *socLabel() const { return m_soc; }
    [[nodiscard]] QLabel *nextStopLabel() const { return m_nextStop; }
    [[nodiscard]] QLabel *predictedLabel() const { return m_predicted; }
    [[nodiscard]] QLabel *distanceLabel() const { return m_distance; }

private:
    void render();

    std::shared_ptr<CarData> m_car;
    std::shared_ptr<RouteData> m_route;
    IconButton *m_minus = nullptr;
    IconButton *m_plus = nullptr;
    QLabel *m_soc = nullptr;
    QLabel *m_nextStop = nullptr;
    QLabel *m_predicted = nullptr;
    QLabel *m_distance = nullptr;
};

/** Opens the dialog over `context`'s window for the active car (`currentCar`, read now) and the route,
 *  filling the window; completes when it is closed. */
QCoro::Task<> showSocAtNextStopDialog(QWidget *context, std::shared_ptr<RouteData> route);

} // namespace velumo
