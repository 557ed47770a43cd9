#pragma once

#include "model/route_data.h"
#include "screens/route/personal_route_edit_controller.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace velumo {

class AppBar;
class AppTextField;
class IconButton;
class RoundedCard;
class RoutePointListView;

/** The editor of one stored route or a new one ("Route put together"): name, remarks, the card
 *  colour, and the reorderable point list with its searches. Opened with the scale transition; it
 *  closes itself and then calls `onClose` (after back, save, and the delete of a stored route). */
class PersonalRouteEditScreen : public QWidget, public PersonalRouteEditView {
    Q_OBJECT
public:
    PersonalRouteEditScreen(std::shared_ptr<RouteData> route, std::function<void()> onClose,
                            QWidget *parent = nullptr);
    ~PersonalRouteEditScreen() override;

    [[nodiscard]] PersonalRouteEditController &controller() const { return *m_controller; }
    [[nodiscard]] AppBar *appBar() const { return m_bar; }
    [[nodiscard]] AppTextField *nameField() const { return m_nameField; }
    [[nodiscard]] AppTextField *remarksField() const { return m_remarksField; }
    [[nodiscard]] RoutePointListView *pointList() const { return m_points; }
    [[nodiscard]] IconButton *colorButton() const { return m_colorButton; }
    [[nodiscard]] IconButton *addButton() const { return m_addButton; }
    [[nodiscard]] IconButton *saveButton() const { return m_saveButton; }
    [[nodiscard]] IconButton *deleteButton() const { return m_deleteButton; }
    [[nodiscard]] RoundedCard *card() const { return m_card; }

    QCoro::Task<bool> confirmDelete() override;
    void closeEditor(bool callOnClose) override;

private:
    void applyScale();
    void render();
    QCoro::Task<> openColorDialog();

    std::function<void()> m_onClose;
    std::unique_ptr<RoutePointChoices> m_choices;
    PersonalRouteEditController *m_controller = nullptr;
    AppBar *m_bar = nullptr;
    RoundedCard *m_card = nullptr;
    AppTextField *m_nameField = nullptr;
    AppTextField *m_remarksField = nullptr;
    IconButton *m_colorButton = nullptr;
    IconButton *m_addButton = nullptr;
    IconButton *m_saveButton = nullptr;
    IconButton *m_deleteButton = nullptr;
    QWidget *m_listBox = nullptr;
    RoutePointListView *m_points = nullptr;
    bool m_closed = false;
};

} // namespace velumo
