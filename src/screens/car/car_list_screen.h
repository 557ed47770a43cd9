#pragma once

#include "screens/car/car_list_controller.h"
#include "ui/screen_frame.h"

namespace velumo {

class AppTextField;
class CardRow;
class CarCard;
class IconButton;
class SearchCard;

/** The cars tab: the app bar "Car favorites" with the plus action, the search card and the cars as
 *  cards in a row that scrolls sideways (see CarListController). As a tab it has no back action;
 *  opened on its own (`pushed`) it gets the back arrow, which closes it. */
class CarListScreen : public BackgroundPage, public CarListView {
    Q_OBJECT
public:
    explicit CarListScreen(bool pushed = false, QWidget *parent = nullptr);
    ~CarListScreen() override;

    [[nodiscard]] CarListController &controller() { return *m_controller; }

public Q_SLOTS:
    /** Shows every car sorted by name again (after a car was accepted from another user; the home
     *  screen calls it by name). */
    void refreshCarList();

public:
    [[nodiscard]] AppBar *appBar() const { return m_appBar; }
    [[nodiscard]] IconButton *addButton() const { return m_add; }
    [[nodiscard]] AppTextField *searchField() const { return m_searchField; }
    [[nodiscard]] IconButton *clearSearchButton() const { return m_clear; }
    [[nodiscard]] CardRow *cardRow() const { return m_cards; }
    /** The card of the shown list's car at `index`, built if it was not yet. */
    [[nodiscard]] CarCard *card(int index) const;

    // CarListView
    [[nodiscard]] bool isShown() const override { return !m_closed; }
    void close() override;
    QCoro::Task<> showMessage(QString title, QString text) override;
    void openEditor(std::shared_ptr<CarData> car) override;
    void openConsumption(std::shared_ptr<CarData> car) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build(bool pushed);
    void render();
    void applyScale();
    QCoro::Task<> open(QWidget *screen);

    CarListController *m_controller;
    AppBar *m_appBar = nullptr;
    IconButton *m_add = nullptr;
    SearchCard *m_searchCard = nullptr;
    AppTextField *m_searchField = nullptr;
    IconButton *m_clear = nullptr;
    CardRow *m_cards = nullptr;
    bool m_closed = false;
};

} // namespace velumo
