#pragma once

#include "model/route_data.h"

#include <QList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QVBoxLayout;

namespace velumo {

class IconView;
class RouteOverviewController;

/** The content of the route summary dialog: the alternatives of a calculation one below the other,
 *  each with its tick box, its name, the totals (arrival, driving time, distance, energy and share of
 *  the active car's battery) and one row per route point. Ticking an alternative makes it the only
 *  calculated route and the current route. Rebuilt from its controller on every tick, so the times
 *  are those of that moment. */
class RouteOverviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit RouteOverviewPanel(QList<std::shared_ptr<RouteData>> routes, QWidget *parent = nullptr);

    [[nodiscard]] RouteOverviewController *controller() const { return m_controller; }
    /** The tick boxes, one per alternative, in order. */
    [[nodiscard]] const QList<QCheckBox *> &checkBoxes() const { return m_checkBoxes; }

private:
    void rebuild();
    void applyScale();

    RouteOverviewController *m_controller;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    QList<QCheckBox *> m_checkBoxes;
    QList<IconView *> m_icons;
};

} // namespace velumo
