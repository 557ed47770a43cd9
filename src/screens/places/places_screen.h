#pragma once

#include "screens/places/places_screen_controller.h"
#include "ui/screen_frame.h"

#include <QList>

namespace velumo {

class AppTextField;
class CardRow;
class IconButton;
class PlaceTile;
class SearchCard;

/** The "Places" tab of the home screen: its app bar with the four type buttons, "all places" and
 *  "new place", a search card whose field filters on Enter only (with a clear button), and the row of
 *  place tiles, built as they scroll into view. The tiles' buttons calculate a route to the place,
 *  share it with a trusted user or publish it; a tile or the "plus" button opens the place editor,
 *  after which the row shows all places again. */
class PlacesScreen : public BackgroundPage, private PlacesView {
    Q_OBJECT
public:
    explicit PlacesScreen(QWidget *parent = nullptr);
    ~PlacesScreen() override;

    [[nodiscard]] PlacesScreenController &controller() { return *m_controller; }
    [[nodiscard]] AppBar *appBar() const { return m_appBar; }
    [[nodiscard]] AppTextField *searchField() const { return m_searchField; }
    [[nodiscard]] IconButton *clearButton() const { return m_clear; }
    /** The app bar's buttons: home, work, charging station, destination, all places, new place. */
    [[nodiscard]] const QList<IconButton *> &barButtons() const { return m_barButtons; }
    [[nodiscard]] CardRow *row() const { return m_row; }
    /** The tile of row position `index`, built when needed. */
    [[nodiscard]] PlaceTile *tile(int index);

public Q_SLOTS:
    /** The home screen's refresh of the tab after a place was added from elsewhere. */
    void placesListRefresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void applyScale();
    [[nodiscard]] QWidget *buildTile(int index);
    void openEditor(std::shared_ptr<PlaceData> place);
    void sharePlaceById(const QString &placeId, bool publish);

    void showLoading(bool shown) override;
    QCoro::Task<> showMessage(QString title, QString text) override;
    void openNewHomeScreen() override;

    PlacesScreenController *m_controller;
    AppBar *m_appBar;
    SearchCard *m_searchCard;
    AppTextField *m_searchField;
    IconButton *m_clear;
    QList<IconButton *> m_barButtons;
    CardRow *m_row;
};

} // namespace velumo
