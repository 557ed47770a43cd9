#pragma once

#include "screens/triplog/triplog_list_controller.h"
#include "ui/screen_frame.h"

namespace velumo {

class AppTextField;
class CardRow;
class IconButton;
class SearchCard;
class TriplogTile;

/** The "Trip log" tab of the home screen: its app bar with the "new entry" button, a search card
 *  whose field filters on Enter only (with a clear button), and the row of trip-log tiles, built as
 *  they scroll into view. A tile or the "plus" button opens the trip-log editor, after which the row
 *  shows every trip log sorted again. */
class TriplogListScreen : public BackgroundPage {
    Q_OBJECT
public:
    explicit TriplogListScreen(QWidget *parent = nullptr);
    ~TriplogListScreen() override;

    [[nodiscard]] TriplogListController &controller() { return *m_controller; }
    [[nodiscard]] AppBar *appBar() const { return m_appBar; }
    [[nodiscard]] AppTextField *searchField() const { return m_searchField; }
    [[nodiscard]] IconButton *clearButton() const { return m_clear; }
    [[nodiscard]] IconButton *newButton() const { return m_new; }
    [[nodiscard]] CardRow *row() const { return m_row; }
    /** The tile of row position `index`, built when needed. */
    [[nodiscard]] TriplogTile *tile(int index);

public Q_SLOTS:
    /** `refreshTriplogList`: every trip log sorted again (after the editor, or a reload). */
    void refreshTriplogList();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void applyScale();
    [[nodiscard]] QWidget *buildTile(int index);
    void openEditor(const Triplog &triplog);

    TriplogListController *m_controller;
    AppBar *m_appBar;
    IconButton *m_new;
    SearchCard *m_searchCard;
    AppTextField *m_searchField;
    IconButton *m_clear;
    CardRow *m_row;
};

} // namespace velumo
