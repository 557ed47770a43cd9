#pragma once

#include "navigation/route_calculation_properties.h"
#include "ui/app_dialog.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace velumo {

class AppTextField;
class ChipFlow;
class IconButton;

/** The route-calculation properties: the distance between charging searches along the route, the
 *  providers, the free networks (a search over GoingElectric's network list, the chosen ones as chips),
 *  the power classes, the speed-camera display and the route options, in cards under the title,
 *  scrolling, as large as the window. Its one action, the power icon, stores the configuration and
 *  closes; a click beside it or Escape closes without storing (what changed the configuration at once
 *  stays changed in memory). It follows the scale factors and is built again from the configuration
 *  when they change (the distance field then shows the configuration's distance again). */
class RouteCalculationPropertiesDialog : public AppDialog {
    Q_OBJECT
public:
    /** Edits `configuration` (never null) in place; as large as `window`, the window it opens in. */
    RouteCalculationPropertiesDialog(std::shared_ptr<RouteConfiguration> configuration, const QString &title,
                                     QWidget *window);

    [[nodiscard]] RouteCalculationProperties &properties() const { return *m_properties; }
    [[nodiscard]] AppTextField *distanceField() const { return m_distance; }
    [[nodiscard]] AppTextField *searchField() const { return m_search; }
    [[nodiscard]] QCheckBox *providerBox(ChargingProvider provider) const;
    [[nodiscard]] QCheckBox *powerClassBox(PowerClass powerClass) const;
    [[nodiscard]] QCheckBox *optionBox(RouteOption option) const;
    [[nodiscard]] QCheckBox *bikeBox() const { return m_bike; }
    /** The check boxes of the search results, in their order. */
    [[nodiscard]] QList<QCheckBox *> resultBoxes() const;
    /** The chips of the chosen networks, in their order (each a widget named by its network). */
    [[nodiscard]] QList<QWidget *> chips() const;
    /** The close icon of a chip. */
    [[nodiscard]] IconButton *chipCloseButton(const QString &network) const;
    [[nodiscard]] QLabel *refusalLabel() const { return m_refusal; }
    [[nodiscard]] IconButton *saveButton() const { return m_save; }
    [[nodiscard]] QScrollArea *providerList() const { return m_providerList; }
    [[nodiscard]] QScrollArea *resultList() const { return m_resultList; }

    /** The power icon's action: stores the configuration with its provider list, then closes the
     *  dialog when it is still open. */
    QCoro::Task<> saveRouteConfiguration();

private:
    QWidget *buildContent();
    void applyScale();
    /** Shows the controller's state: ticks, chips, results and the refusal. */
    void sync();
    void rebuildChips();
    void rebuildResults();
    void submitDistance(const QString &text);

    RouteCalculationProperties *m_properties;
    QPointer<QWidget> m_window;
    AppTextField *m_distance = nullptr;
    AppTextField *m_search = nullptr;
    QHash<int, QCheckBox *> m_providerBoxes;
    QHash<int, QCheckBox *> m_powerBoxes;
    QHash<int, QCheckBox *> m_optionBoxes;
    QCheckBox *m_bike = nullptr;
    QScrollArea *m_providerList = nullptr;
    QScrollArea *m_resultList = nullptr;
    QVBoxLayout *m_resultColumn = nullptr;
    ChipFlow *m_chips = nullptr;
    QLabel *m_refusal = nullptr;
    IconButton *m_save = nullptr;
    QStringList m_shownResults;
    QStringList m_shownChips;
    bool m_saving = false;
};

/** Opens the properties for `configuration` over the window of `context` with `title`: starts the
 *  network list, shows the dialog and completes when it has closed (stored or not). */
QCoro::Task<> showRouteCalculationPropertiesDialog(QWidget *context, std::shared_ptr<RouteConfiguration> configuration,
                                                   QString title);

/** The map page's properties button: the properties of `configuration` titled "Properties for route
 *  calculation". */
QCoro::Task<> openRouteCalculationProperties(QWidget *context, std::shared_ptr<RouteConfiguration> configuration);

} // namespace velumo
