#pragma once

#include "screens/route/personal_routes_controller.h"
#include "ui/screen_frame.h"

#include <QList>

namespace velumo {

class AppTextField;
class CardRow;
class IconButton;
class PersonalRouteTile;
class SearchCard;

/** The routes tab of the home screen: its app bar titled by the mode ("Route favorites" or "Last
 *  routes") with the new-route button (favourites) or the delete-all button (last routes) and the
 *  two mode buttons, a search card whose field filters on Enter only (with a clear button), and the
 *  row of route tiles, built as they scroll into view. A tile or the "plus" button opens the route
 *  editor, after which the row shows every route sorted by name again. */
class PersonalRoutesScreen : public BackgroundPage, private PersonalRoutesView {
    Q_OBJECT
public:
    explicit PersonalRoutesScreen(QWidget *parent = nullptr);
    ~PersonalRoutesScreen() override;

    [[nodiscard]] PersonalRoutesController &controller() { return *m_controller; }
    [[nodiscard]] AppBar *appBar() const { return m_appBar; }
    /** "plus" in the favourites mode, "deleteEmpty" in the last-routes mode. */
    [[nodiscard]] IconButton *firstAction() const { return m_firstAction; }
    [[nodiscard]] IconButton *favoritesButton() const { return m_favorites; }
    [[nodiscard]] IconButton *lastRoutesButton() const { return m_lastRoutes; }
    [[nodiscard]] AppTextField *searchField() const { return m_searchField; }
    [[nodiscard]] IconButton *clearButton() const { return m_clear; }
    [[nodiscard]] CardRow *row() const { return m_row; }
    /** The tile of row position `index`, built when needed. */
    [[nodiscard]] PersonalRouteTile *tile(int index);

public Q_SLOTS:
    /** The home screen's refresh of the tab after a route was accepted from another user. */
    void refreshRouteList();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void applyScale();
    [[nodiscard]] QWidget *buildTile(int index);
    void openEditor(std::shared_ptr<RouteData> route);
    void onFirstAction();
    QCoro::Task<> openProperties();
    QCoro::Task<> openInformation(QString routeId);

    void showLoading(bool shown) override;
    QCoro::Task<> showMessage(QString title, QString text) override;
    QCoro::Task<bool> confirmDeleteLastRoutes() override;
    void openNewHomeScreen() override;

    PersonalRoutesController *m_controller;
    AppBar *m_appBar;
    IconButton *m_firstAction;
    IconButton *m_favorites;
    IconButton *m_lastRoutes;
    SearchCard *m_searchCard;
    AppTextField *m_searchField;
    IconButton *m_clear;
    CardRow *m_row;
};

} // namespace velumo
