#pragma once

#include "model/route_data.h"
#include "ui/screen_frame.h"

#include <QAbstractListModel>
#include <QMouseEvent>

#include <memory>

class QLabel;
class QListView;

namespace velumo {

class IconButton;

/** The points of a stored route as list rows (the point's list icon, its name and its address), read
 *  from the route each time a row is painted: a route of many points costs only the rows in view. */
class RoutePointRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { addressRole = Qt::UserRole + 1, iconRole };

    explicit RoutePointRowsModel(std::shared_ptr<RouteData> route, QObject *parent = nullptr);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

private:
    std::shared_ptr<RouteData> m_route;
};

/** The card of one stored route in the routes tab, in the route's card colour: the name and the
 *  remarks (one line each), the five buttons (navigate, calculate, route-calculation properties,
 *  route information, share), "Last trip" with the day it was last driven, and "Routing points"
 *  with every point. A click on the card beside the buttons asks for the route's editor. The tile
 *  only tells; the screen acts. Texts are shown as plain text (routes can come from other users). */
class PersonalRouteTile : public RoundedCard {
    Q_OBJECT
public:
    explicit PersonalRouteTile(std::shared_ptr<RouteData> route, QWidget *parent = nullptr);

    [[nodiscard]] const std::shared_ptr<RouteData> &route() const { return m_route; }
    [[nodiscard]] IconButton *navigateButton() const { return m_navigate; }
    [[nodiscard]] IconButton *calculateButton() const { return m_calculate; }
    [[nodiscard]] IconButton *propertiesButton() const { return m_properties; }
    [[nodiscard]] IconButton *informationButton() const { return m_information; }
    [[nodiscard]] IconButton *shareButton() const { return m_share; }
    [[nodiscard]] QLabel *lastTripLabel() const { return m_lastTrip; }
    [[nodiscard]] QListView *pointList() const { return m_points; }

Q_SIGNALS:
    void navigateRequested(const QString &routeId);
    void calculateRequested(const QString &routeId);
    void propertiesRequested(const QString &routeId);
    void informationRequested(const QString &routeId);
    void shareRequested(const QString &routeId);
    void editRequested(const QString &routeId);

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyScale();
    void elideTexts();

    std::shared_ptr<RouteData> m_route;
    QLabel *m_name;
    QLabel *m_description;
    IconButton *m_navigate;
    IconButton *m_calculate;
    IconButton *m_properties;
    IconButton *m_information;
    IconButton *m_share;
    QLabel *m_lastTrip;
    QListView *m_points;
};

} // namespace velumo
