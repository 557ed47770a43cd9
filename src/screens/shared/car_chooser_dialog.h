#pragma once

#include "model/car_data.h"
#include "screens/shared/choice_dialog.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velumo {

/** The choice of one of the user's cars ("Car favorites"): per card the car's picture and name over
 *  its description (the car model), in the list's order. */
class CarChooserDialog : public ChoiceDialog {
    Q_OBJECT
public:
    explicit CarChooserDialog(const QList<std::shared_ptr<CarData>> &cars, QWidget *parent = nullptr);
};

/** Opens CarChooserDialog over the window of `context` (the trip-log editor passes the global car
 *  list). A tapped car becomes the active car at once (`setActiveCar`, which stores it without
 *  waiting) and is given back, also when it was active already; the close button gives the active
 *  car as it is; Escape or a click beside the dialog give null and change nothing. */
QCoro::Task<std::shared_ptr<CarData>> showCarChooserDialog(QWidget *context, QList<std::shared_ptr<CarData>> cars);

} // namespace velumo
