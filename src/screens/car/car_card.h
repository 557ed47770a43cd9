#pragma once

#include "model/car_data.h"
#include "ui/screen_frame.h"

#include <memory>

class QLabel;

namespace velumo {

class CarListController;
class FilledCheckBox;
class IconButton;
class PictureTile;
class ToggleIconButton;

/** One car of the cars tab: its picture, active mark and name, the link to its consumption chart,
 *  the active toggle and the share button, then its figures. The card shows the record of the global
 *  list itself; a tap beside the buttons opens the car in the editor. */
class CarCard : public RoundedCard {
    Q_OBJECT
public:
    CarCard(std::shared_ptr<CarData> car, CarListController &list, QWidget *parent = nullptr);

    [[nodiscard]] const std::shared_ptr<CarData> &car() const { return m_car; }
    [[nodiscard]] ToggleIconButton *activeToggle() const { return m_toggle; }
    [[nodiscard]] IconButton *shareButton() const { return m_share; }
    [[nodiscard]] QWidget *chartLink() const { return m_chartLink; }
    [[nodiscard]] FilledCheckBox *activeMark() const { return m_mark; }
    /** The texts of the card's rows from top to bottom, as shown. */
    [[nodiscard]] QStringList rowTexts() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void build();
    void applyScale();

    std::shared_ptr<CarData> m_car;
    CarListController &m_list;
    PictureTile *m_picture = nullptr;
    FilledCheckBox *m_mark = nullptr;
    QLabel *m_name = nullptr;
    QWidget *m_chartLink = nullptr;
    ToggleIconButton *m_toggle = nullptr;
    IconButton *m_share = nullptr;
    QList<QLabel *> m_rows;
};

} // namespace velumo
