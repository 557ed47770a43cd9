#pragma once

#include "model/route_data.h"
#include "screens/route/route_planning_controller.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QAbstractButton;

namespace velumo {

class AppBar;
class AppTextField;
class IconButton;
class IconView;
class LoadingOverlayHost;
class RoundedCard;
class RoutePointListView;

/** The route planning screen ("Route put together") over the navigation picture: in overview mode
 *  the car row (opening the car list) and the start state of charge, the row of buttons (add point,
 *  new route, save as personal route, navigate, calculate; in navigation mode add point and navigate
 *  only), and the reorderable point list with its searches. Its content lies under a loading
 *  overlay of its own. Opened with the scale transition; it closes itself. */
class RoutePlanningScreen : public QWidget, private RoutePlanningView {
    Q_OBJECT
public:
    RoutePlanningScreen(RoutingConfigurationCallbackScreen callbackScreen, std::shared_ptr<RouteData> route,
                        std::function<void()> onClose, QWidget *parent = nullptr);
    ~RoutePlanningScreen() override;

    [[nodiscard]] RoutePlanningController &controller() const { return *m_controller; }
    [[nodiscard]] AppBar *appBar() const { return m_bar; }
    /** The car row; null in navigation mode. */
    [[nodiscard]] QAbstractButton *carRow() const { return m_carRow; }
    [[nodiscard]] QLabel *carName() const { return m_carName; }
    /** The start state of charge; null in navigation mode. */
    [[nodiscard]] AppTextField *startSocField() const { return m_startSoc; }
    [[nodiscard]] IconButton *addButton() const { return m_addButton; }
    [[nodiscard]] IconButton *newRouteButton() const { return m_newRouteButton; }
    [[nodiscard]] IconButton *saveButton() const { return m_saveButton; }
    [[nodiscard]] IconButton *navigateButton() const { return m_navigateButton; }
    [[nodiscard]] IconButton *calculateButton() const { return m_calculateButton; }
    [[nodiscard]] RoutePointListView *pointList() const { return m_points; }
    [[nodiscard]] LoadingOverlayHost *overlayHost() const;

private:
    void applyScale();
    void render();
    [[nodiscard]] QList<IconButton *> buttons() const;

    void showLoading(bool shown) override;
    QCoro::Task<> showMessage(QString title, QString text) override;
    QCoro::Task<> openCarList() override;
    void openPersonalRouteEditor(std::shared_ptr<RouteData> route, std::function<void()> onClose) override;
    void closePlanning() override;

    std::unique_ptr<RoutePointChoices> m_choices;
    RoutePlanningController *m_controller = nullptr;
    QWidget *m_content = nullptr;
    AppBar *m_bar = nullptr;
    QAbstractButton *m_carRow = nullptr;
    QLabel *m_carPicture = nullptr;
    QLabel *m_carName = nullptr;
    QLabel *m_tyre = nullptr;
    QLabel *m_roof = nullptr;
    QLabel *m_trailer = nullptr;
    QList<IconView *> m_carIcons;
    AppTextField *m_startSoc = nullptr;
    IconButton *m_addButton = nullptr;
    IconButton *m_newRouteButton = nullptr;
    IconButton *m_saveButton = nullptr;
    IconButton *m_navigateButton = nullptr;
    IconButton *m_calculateButton = nullptr;
    QWidget *m_listBox = nullptr;
    RoutePointListView *m_points = nullptr;
};

/** The map page's plan button: the planning of the current route object in overview mode, which
 *  refreshes the page when it closes. */
void installRoutePlanningHook();

} // namespace velumo
