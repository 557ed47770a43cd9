#pragma once

#include "model/route_data.h"
#include "screens/route/route_point_list_editor.h"
#include "screens/route/route_point_search.h"
#include "ui/text_controller.h"

#include <QColor>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

namespace velumo {

/** What the personal-route editor asks of its screen. */
class PersonalRouteEditView {
public:
    virtual ~PersonalRouteEditView() = default;
    /** The question "Delete entry": true for yes. */
    virtual QCoro::Task<bool> confirmDelete() = 0;
    /** Closes the screen; then calls the opener's callback when `callOnClose`. */
    virtual void closeEditor(bool callOnClose) = 0;
};

/** The personal-route editor without widgets: the name, remarks, card colour and point list of one
 *  stored route or a new one, edited in place on the route object. Save stores the route as a
 *  personal route and closes; delete asks first for a stored route and only closes for a new one;
 *  back keeps the changes of points and colour in memory but not name and remarks, and writes
 *  nothing. */
class PersonalRouteEditController : public QObject {
    Q_OBJECT
public:
    PersonalRouteEditController(std::shared_ptr<RouteData> route, PersonalRouteEditView &view,
                                RoutePointChoices &choices, QObject *parent = nullptr);

    [[nodiscard]] const std::shared_ptr<RouteData> &route() const { return m_editor->route(); }
    [[nodiscard]] RoutePointListEditor &editor() const { return *m_editor; }
    [[nodiscard]] RoutePointSearch &search() const { return *m_search; }
    [[nodiscard]] TextController &name() { return m_name; }
    [[nodiscard]] TextController &remarks() { return m_remarks; }
    /** A route is new while it holds no data. */
    [[nodiscard]] bool isNewRoute() const { return route()->modelState == ModelState::empty; }
    /** The card's colour: the chosen colour while the route is new, the route's card colour after. */
    [[nodiscard]] QColor cardColor() const;
    /** A colour picked in the colour dialog: the card and the route take it at once. */
    void setColor(const QColor &color);

    /** Takes over the name, remarks and point names (the current position by its language name), marks
     *  the route as holding data, starts `storePersonalRoute` without waiting and closes. Nothing is
     *  validated. */
    void save();
    /** A new route only closes (without the callback); a stored one is deleted after a yes, in the
     *  backend when the personal-route list holds it, and then leaves the list. */
    QCoro::Task<> deleteRoute();
    /** Closes with the callback; nothing is written. */
    void back();

Q_SIGNALS:
    void stateChanged();

private:
    PersonalRouteEditView &m_view;
    RoutePointListEditor *m_editor;
    RoutePointSearch *m_search;
    TextController m_name;
    TextController m_remarks;
    QColor m_color;
};

} // namespace velumo
